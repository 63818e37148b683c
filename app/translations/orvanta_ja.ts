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
        <source>Go on without the item page the walk paused on: it gets no line and is listed at the end.</source>
        <translation>一時停止の原因になった商品ページを飛ばして続けます。その商品の行は書き出されず、終了時に一覧で示されます。</translation>
    </message>
    <message>
        <source>The back-office refused pages or answered slowly: the walk loads fewer pages at once and tries more again later.</source>
        <translation>バックオフィスが要求を断ったか応答が遅かったため、同時に読み込むページを減らしています。後でまた増やしてみます。</translation>
    </message>
    <message>
        <source>limited to %1 automatically</source>
        <translation>自動で %1 に制限中</translation>
    </message>
    <message numerus="yes">
        <source>%n item(s) were skipped: their pages no longer exist, or you chose to skip them. They have no line in the file.</source>
        <translation>
            <numerusform>%n 件の商品を飛ばしました。ページが存在しないか、飛ばすよう指示されたものです。これらの商品の行はファイルにありません。</numerusform>
        </translation>
    </message>
    <message>
        <source>Items skipped: %1.</source>
        <translation>飛ばした商品: %1 件。</translation>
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
    <message>
        <source>The back-office refused the page %1 with the HTTP status %2: it wants fewer requests.</source>
        <translation>バックオフィスがページ %1 を HTTP ステータス %2 で断りました。要求を減らすよう求めています。</translation>
    </message>
    <message>
        <source>%1 It has refused the walk for %2 minutes.</source>
        <translation>%1 %2 分間断られ続けています。</translation>
    </message>
    <message>
        <source>%1 Requests to %2 wait until %3 (%4 seconds).</source>
        <translation>%1 %2 への要求は %3 まで（%4 秒）待ちます。</translation>
    </message>
    <message>
        <source>%1 The back-office seems to be out of reach: requesting it again in %2 seconds (waited %3 of %4 minutes).</source>
        <translation>%1 バックオフィスに接続できないようです。%2 秒後にもう一度要求します（%4 分のうち %3 分待機済み）。</translation>
    </message>
    <message>
        <source>%1 It was requested %2 times in vain. Check the page in the browser, then press [続行] to request it again, or [この商品を飛ばす] to go on without it.</source>
        <translation>%1 %2 回要求しましたが読み取れませんでした。ブラウザーでページを確認してから［続行］を押すと、もう一度要求します。［この商品を飛ばす］を押すと、この商品を飛ばして続けます。</translation>
    </message>
    <message>
        <source>The page %1 was skipped, but that could not be kept: %2</source>
        <translation>ページ %1 を飛ばしましたが、そのことを記録できませんでした: %2</translation>
    </message>
</context>
<context>
    <name>orvanta::TExport</name>
    <message numerus="yes">
        <source>%n item(s) skipped, their pages gone or skipped in the window; they have no line:</source>
        <translation>
            <numerusform>%n 件の商品を飛ばしました（ページが存在しないか、ウィンドウで飛ばしたもの）。これらの行はありません:</numerusform>
        </translation>
    </message>
</context>
</TS>
