<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Orvanta</name>
    <message>
        <source>The report could not be written to stdout.</source>
        <translation>レポートを標準出力に書き出せませんでした。</translation>
    </message>
</context>
<context>
    <name>QWebEnginePage</name>
    <message>
        <source>Are you sure you want to leave this page? Changes that you made may not be saved.</source>
        <translation>このページから移動しますか？ 行った変更は保存されない可能性があります。</translation>
    </message>
</context>
<context>
    <name>TExportComparer</name>
    <message>
        <source>The file &quot;%1&quot; is not an export: it is empty.</source>
        <translation>ファイル &quot;%1&quot; はエクスポートではありません: 空です。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: line 1 is not the header line of the 72 columns (mng_number,item_number,item_name,...).</source>
        <translation>ファイル &quot;%1&quot; はエクスポートではありません: 1 行目が 72 列の見出し行（mng_number,item_number,item_name,...）ではありません。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: the record on line %2 has %3 fields, not 72.</source>
        <translation>ファイル &quot;%1&quot; はエクスポートではありません: %2 行目のレコードの項目数が 72 ではなく %3 です。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; holds the item with the mng_number &quot;%2&quot; twice: on line %3 and on line %4.</source>
        <translation>ファイル &quot;%1&quot; には mng_number が &quot;%2&quot; の商品が 2 回あります: %3 行目と %4 行目です。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: the value that begins on line %2 has no closing double quote.</source>
        <translation>ファイル &quot;%1&quot; はエクスポートではありません: %2 行目で始まる値を閉じる二重引用符がありません。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: on line %2, other text follows the double quote that closes a value.</source>
        <translation>ファイル &quot;%1&quot; はエクスポートではありません: %2 行目で、値を閉じる二重引用符の後に別の文字があります。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: on line %2, a double quote stands inside a value that is not enclosed in double quotes.</source>
        <translation>ファイル &quot;%1&quot; はエクスポートではありません: %2 行目で、二重引用符で囲まれていない値の中に二重引用符があります。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: on line %2, a carriage return stands outside double quotes without a line feed after it.</source>
        <translation>ファイル &quot;%1&quot; はエクスポートではありません: %2 行目で、二重引用符の外に改行（LF）を伴わない復帰（CR）があります。</translation>
    </message>
    <message>
        <source>Cannot read the file &quot;%1&quot;: %2.</source>
        <translation>ファイル &quot;%1&quot; を読み込めません: %2。</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;: %2.</source>
        <translation>ファイル &quot;%1&quot; に書き込めません: %2。</translation>
    </message>
</context>
<context>
    <name>TPreviousExport</name>
    <message>
        <source>Cannot keep the previous export &quot;%1&quot; as &quot;%2&quot;: %3.</source>
        <translation>前回のエクスポート &quot;%1&quot; を &quot;%2&quot; として残せません: %3。</translation>
    </message>
</context>
<context>
    <name>TWebEnginePage</name>
    <message>
        <source>Log-in required</source>
        <translation>ログインが必要です</translation>
    </message>
    <message>
        <source>The server %1 asks for a user name and password (%2).</source>
        <translation>サーバー %1 がユーザー名とパスワードを求めています（%2）。</translation>
    </message>
    <message>
        <source>&amp;User name:</source>
        <translation>ユーザー名(&amp;U):</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>パスワード(&amp;P):</translation>
    </message>
    <message>
        <source>The certificate of %1 is not trusted: %2

Load the page anyway, and trust this certificate until the program ends?</source>
        <translation>%1 の証明書は信頼されていません: %2

それでもページを読み込み、プログラムを終了するまでこの証明書を信頼しますか？</translation>
    </message>
</context>
<context>
    <name>orvanta::TChangeTableDialog</name>
    <message>
        <source>Added</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Removed</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Changed</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>項目</translation>
    </message>
    <message>
        <source>Previous value</source>
        <translation>前回の値</translation>
    </message>
    <message>
        <source>New value</source>
        <translation>今回の値</translation>
    </message>
    <message>
        <source>Changes since the previous export</source>
        <translation>前回からの変更</translation>
    </message>
    <message>
        <source>No change since the previous export.</source>
        <translation>前回から変更はありません。</translation>
    </message>
    <message>
        <source>%1 added, %2 removed, %3 changed since the previous export.</source>
        <translation>前回から: 追加 %1 件、削除 %2 件、変更 %3 件。</translation>
    </message>
    <message>
        <source>Previous export: %1
This export: %2</source>
        <translation>前回のエクスポート: %1
今回のエクスポート: %2</translation>
    </message>
    <message>
        <source>All kinds</source>
        <translation>すべての種類</translation>
    </message>
    <message>
        <source>All fields</source>
        <translation>すべての項目</translation>
    </message>
    <message>
        <source>&amp;Change:</source>
        <translation>種類(&amp;C):</translation>
    </message>
    <message>
        <source>&amp;Field:</source>
        <translation>項目(&amp;F):</translation>
    </message>
    <message>
        <source>Save as CSV</source>
        <translation>CSV で保存</translation>
    </message>
    <message>
        <source>CSV files (*.csv *.CSV)</source>
        <translation>CSVファイル(*.csv *.CSV)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>すべてのファイル(*)</translation>
    </message>
</context>
<context>
    <name>orvanta::TExport</name>
    <message>
        <source>The change report was not written: %1</source>
        <translation>変更レポートは書き出されませんでした: %1</translation>
    </message>
    <message>
        <source>No previous export (%1) to compare with: %2 added, 0 removed, 0 changed (report: %3).</source>
        <translation>比べる前回のエクスポート（%1）がありません: 追加 %2 件、削除 0 件、変更 0 件（レポート: %3）。</translation>
    </message>
    <message>
        <source>Since the previous export: %1 added, %2 removed, %3 changed (report: %4).</source>
        <translation>前回から: 追加 %1 件、削除 %2 件、変更 %3 件（レポート: %4）。</translation>
    </message>
</context>
<context>
    <name>orvanta::TFormMain</name>
    <message>
        <source>The sign-in information cannot be deleted while a walk is under way. Stop the walk first.</source>
        <translation>処理中はサインイン情報を消去できません。先に［停止］を押してください。</translation>
    </message>
    <message>
        <source>Delete the browser&apos;s cookies and cache? You will have to sign in to the back-office again. The rest of what the browser keeps is deleted at the next start.</source>
        <translation>ブラウザーの Cookie とキャッシュを消去しますか？ 次回はサインインし直す必要があります。ブラウザーが保存しているその他のデータは次回の起動時に消去されます。</translation>
    </message>
    <message>
        <source>Items written: %1 of %2 known. List pages read: %3 of %4. Elapsed: %5.</source>
        <translation>商品: %2 件中 %1 件を書き出し。一覧ページ: %4 ページ中 %3 ページを読み込み。経過時間: %5。</translation>
    </message>
    <message>
        <source>About %1 left.</source>
        <translation>残り約 %1。</translation>
    </message>
    <message>
        <source>Lines written: %1. Time taken: %2.</source>
        <translation>書き出した行数: %1。所要時間: %2。</translation>
    </message>
    <message>
        <source>Lines written before the stop: %1. Time taken: %2.</source>
        <translation>中止までに書き出した行数: %1。所要時間: %2。</translation>
    </message>
    <message>
        <source>How many pages a walk loads at once. Lower it to 1 if the back-office objects.</source>
        <translation>処理中に同時に読み込むページの数です。バックオフィスが同時の要求を嫌う場合は 1 まで下げてください。</translation>
    </message>
    <message>
        <source>The file replaced is kept as %1.</source>
        <translation>置き換えたファイルを %1 として残しました。</translation>
    </message>
    <message>
        <source>The file replaced is not kept: %1</source>
        <translation>置き換えたファイルは残していません: %1</translation>
    </message>
    <message>
        <source>Cannot compare with the previous export: %1</source>
        <translation>前回のエクスポートと比べられません: %1</translation>
    </message>
    <message>
        <source>Since the previous export: no change</source>
        <translation>前回から: 変更なし</translation>
    </message>
    <message>
        <source>Since the previous export: %1 added, %2 removed, %3 changed</source>
        <translation>前回から: 追加 %1 件、削除 %2 件、変更 %3 件</translation>
    </message>
    <message>
        <source>Show what changed since the previous export, %1.</source>
        <translation>前回のエクスポート %1 からの変更を表示します。</translation>
    </message>
</context>
<context>
    <name>orvanta::TRMSItemWalk</name>
    <message>
        <source>The page %1 was served with the HTTP status %2.</source>
        <translation>ページ %1 は HTTP ステータス %2 で返されました。</translation>
    </message>
    <message>
        <source>The page %1 could not be loaded.</source>
        <translation>ページ %1 を読み込めませんでした。</translation>
    </message>
    <message>
        <source>The page %1 could not be loaded: %2.</source>
        <translation>ページ %1 を読み込めませんでした: %2。</translation>
    </message>
    <message>
        <source>The walk cannot start: the page shown could not be read.</source>
        <translation>開始できません: 表示中のページを読み取れませんでした。</translation>
    </message>
    <message>
        <source>The walk cannot start from the page %1: %2</source>
        <translation>ページ %1 から開始できません: %2</translation>
    </message>
    <message>
        <source>The page %1 asks for a user name and password, which the walk does not give. Sign in to it in the browser, then press [続行].</source>
        <translation>ページ %1 がユーザー名とパスワードを求めていますが、巡回中は入力しません。ブラウザーでサインインしてから［続行］を押してください。</translation>
    </message>
    <message>
        <source>The page %1 was not loaded: %2 Press [続行] once the connection can be trusted.</source>
        <translation>ページ %1 を読み込みませんでした: %2 接続を信頼できるようになったら［続行］を押してください。</translation>
    </message>
    <message>
        <source>The page %1 was shown in place of %2, which the walk asked for: the sign-in page, perhaps. Sign in again, then press [続行].</source>
        <translation>%2 を要求しましたが、ページ %1（サインインページかもしれません）が表示されました。サインインし直してから［続行］を押してください。</translation>
    </message>
    <message>
        <source>The page %1 was read, but what it holds could not be kept: %2</source>
        <translation>ページ %1 を読み取りましたが、その内容を保存できませんでした: %2</translation>
    </message>
    <message>
        <source>The page %1 cannot be requested: %2</source>
        <translation>ページ %1 を要求できません: %2</translation>
    </message>
    <message>
        <source>The page %1 did not finish loading within %2 seconds.</source>
        <translation>ページ %1 の読み込みが %2 秒以内に終わりませんでした。</translation>
    </message>
    <message>
        <source>%1 It was requested %2 times in vain. Check the page in the browser, then press [続行] to request it again.</source>
        <translation>%1 %2 回要求しましたが読み取れませんでした。ブラウザーでページを確認してから［続行］を押すと、もう一度要求します。</translation>
    </message>
    <message>
        <source>%1 Requesting it again in %2 seconds (retry %3 of %4).</source>
        <translation>%1 %2 秒後にもう一度要求します（再試行 %3/%4 回目）。</translation>
    </message>
    <message>
        <source>%1 Press [続行] to go on.</source>
        <translation>%1 ［続行］を押すと続けます。</translation>
    </message>
</context>
</TS>
