<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>QWebEnginePage</name>
    <message>
        <source>Are you sure you want to leave this page? Changes that you made may not be saved.</source>
        <translation>このページから移動しますか？ 行った変更は保存されない可能性があります。</translation>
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
    <name>orvanta::TFormMain</name>
    <message>
        <source>The sign-in information cannot be deleted while a walk is under way. Stop the walk first.</source>
        <translation>処理中はサインイン情報を消去できません。先に［停止］を押してください。</translation>
    </message>
    <message>
        <source>Delete the browser&apos;s cookies and cache? You will have to sign in to the back-office again. The rest of what the browser keeps is deleted at the next start. Certificates you chose to trust in this run stay trusted until Orvanta ends.</source>
        <translation>ブラウザーの Cookie とキャッシュを消去しますか？ 次回はサインインし直す必要があります。ブラウザーが保存しているその他のデータは次回の起動時に消去されます。この実行中に信頼することにした証明書は、Orvanta を終了するまで信頼されたままです。</translation>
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
        <source>The page %1 came back as a document that is not HTML.</source>
        <translation>ページ %1 は HTML ではない文書として返されました。</translation>
    </message>
    <message>
        <source>%1 Press [続行] to go on.</source>
        <translation>%1 ［続行］を押すと続けます。</translation>
    </message>
</context>
<context>
    <name>orvanta::TExportTarget</name>
    <message>
        <source>Cannot open the file &quot;%1&quot; to replace it: %2.</source>
        <translation>置き換えるためにファイル「%1」を開けません: %2。</translation>
    </message>
    <message>
        <source>Cannot replace the file &quot;%1&quot;: another program is using it (%2).</source>
        <translation>ファイル「%1」を置き換えられません: 別のプログラムが使用中です（%2）。</translation>
    </message>
    <message>
        <source>Cannot lock the file &quot;%1&quot; to replace it: %2.</source>
        <translation>置き換えるためにファイル「%1」をロックできません: %2。</translation>
    </message>
    <message>
        <source>Cannot replace the file &quot;%1&quot; with &quot;%2&quot;: %3.</source>
        <translation>ファイル「%1」を「%2」で置き換えられません: %3。</translation>
    </message>
</context>
<context>
    <name>orvanta::TBrowserProfile</name>
    <message>
        <source>The browser profile&apos;s folder %1 could not be made private to its user.</source>
        <translation>ブラウザープロファイルのフォルダー %1 を、そのユーザーだけが使えるようにできませんでした。</translation>
    </message>
</context>
</TS>
