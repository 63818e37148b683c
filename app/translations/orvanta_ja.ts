<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>orvanta::TFormMain</name>
    <message numerus="yes">
        <source>%n line(s) written in %1.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stopped after %n line(s) in %1.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Items written: %1 of %2 known. List pages read: %3 of %4. Elapsed: %5.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About %1 left.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>orvanta::TRMSItemWalk</name>
    <message>
        <source>The page %1 was served with the HTTP status %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 could not be loaded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 could not be loaded: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The walk cannot start: the page shown could not be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The walk cannot start from the page %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 asks for a user name and password, which the walk does not give. Sign in to it in the browser, then press [続行].</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 was not loaded: %2 Press [続行] once the connection can be trusted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 was shown in place of %2, which the walk asked for: the sign-in page, perhaps. Sign in again, then press [続行].</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 was read, but what it holds could not be kept: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 cannot be requested: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The page %1 did not finish loading within %2 seconds.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 It was requested %2 times in vain. Check the page in the browser, then press [続行] to request it again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Requesting it again in %2 seconds (retry %3 of %4).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Press [続行] to go on.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
