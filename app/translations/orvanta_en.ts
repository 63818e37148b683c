<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>orvanta::TExport</name>
    <message numerus="yes">
        <source>%n item(s) skipped, their pages gone or skipped in the window; they have no line:</source>
        <translation>
            <numerusform>%n item skipped, its page gone or skipped in the window; it has no line:</numerusform>
            <numerusform>%n items skipped, their pages gone or skipped in the window; they have no line:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 written: %n line(s).</source>
        <translation>
            <numerusform>%1 written: %n line.</numerusform>
            <numerusform>%1 written: %n lines.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The file &quot;%1&quot; held %n line(s) after the walk&apos;s last record (%2); they were cut off, and their items are read again.</source>
        <translation>
            <numerusform>The file &quot;%1&quot; held %n line after the walk&apos;s last record (%2); it was cut off, and its item is read again.</numerusform>
            <numerusform>The file &quot;%1&quot; held %n lines after the walk&apos;s last record (%2); they were cut off, and their items are read again.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>orvanta::TFormMain</name>
    <message numerus="yes">
        <source>%n item(s) were skipped: their pages no longer exist, or you chose to skip them. They have no line in the file.</source>
        <translation>
            <numerusform>%n item was skipped: its page no longer exists, or you chose to skip it. It has no line in the file.</numerusform>
            <numerusform>%n items were skipped: their pages no longer exist, or you chose to skip them. They have no line in the file.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) written</source>
        <translation>
            <numerusform>%n line written</numerusform>
            <numerusform>%n lines written</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>A walk to %1 is under way (%n line(s) written). Stop it and close Orvanta? [続行] picks it up at the next start.</source>
        <translation>
            <numerusform>A walk to %1 is under way (%n line written). Stop it and close Orvanta? [続行] picks it up at the next start.</numerusform>
            <numerusform>A walk to %1 is under way (%n lines written). Stop it and close Orvanta? [続行] picks it up at the next start.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>orvanta::TRMSItemWalk</name>
    <message numerus="yes">
        <source>%n link(s) not loaded: they lead off the back-office (%1).</source>
        <translation>
            <numerusform>%n link not loaded: it leads off the back-office (%1).</numerusform>
            <numerusform>%n links not loaded: they lead off the back-office (%1).</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n value(s) begin with =, +, - or @, which a spreadsheet may run as a formula: open the file with text columns.</source>
        <translation>
            <numerusform>%n value begins with =, +, - or @, which a spreadsheet may run as a formula: open the file with text columns.</numerusform>
            <numerusform>%n values begin with =, +, - or @, which a spreadsheet may run as a formula: open the file with text columns.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n page(s) were read while requests of their own were still going: the time to wait for them ran out. Check what their lines hold.</source>
        <translation>
            <numerusform>%n page was read while requests of its own were still going: the time to wait for them ran out. Check what its line holds.</numerusform>
            <numerusform>%n pages were read while requests of their own were still going: the time to wait for them ran out. Check what their lines hold.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n value(s) hold control characters.</source>
        <translation>
            <numerusform>%n value holds control characters.</numerusform>
            <numerusform>%n values hold control characters.</numerusform>
        </translation>
    </message>
</context>
</TS>
