<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>Orvanta</name>
    <message>
        <source>Orvanta is running already with this browser profile; the export needs it to itself. Export once it has ended.</source>
        <translation>このブラウザープロファイルで Orvanta がすでに動いています。書き出しにはプロファイルを単独で使う必要があります。Orvanta を終了してから書き出してください。</translation>
    </message>
    <message>
        <source>An export is running with this browser profile, without a window. Start Orvanta once the export has ended.</source>
        <translation>このブラウザープロファイルで、ウィンドウを持たない書き出しが実行中です。書き出しが終わってから Orvanta を起動してください。</translation>
    </message>
    <message>
        <source>Orvanta is running already and a walk is under way in its window: %1 was not opened.</source>
        <translation>Orvanta はすでに動いていて、そのウィンドウで巡回が進行中です。%1 は開きませんでした。</translation>
    </message>
    <message>
        <source>Orvanta is running already; its window was brought to the front.</source>
        <translation>Orvanta はすでに動いています。そのウィンドウを前面に出しました。</translation>
    </message>
    <message>
        <source>Orvanta is running already; %1 was opened in its window.</source>
        <translation>Orvanta はすでに動いています。そのウィンドウで %1 を開きました。</translation>
    </message>
    <message>
        <source>The export has no start page: no walk has started in the window yet. Give one with --start URL.</source>
        <translation>書き出しの開始ページがありません。ウィンドウでまだ一度も巡回を開始していません。--start URL で指定してください。</translation>
    </message>
    <message>
        <source>The report could not be written to stdout.</source>
        <translation>変更レポートを標準出力に書き出せませんでした。</translation>
    </message>
    <message>
        <source>Orvanta is running already: %1 was not opened. Its window takes only http and https addresses from another start; open a file with the window&apos;s address box.</source>
        <translation>Orvanta はすでに起動しています。%1 は開きませんでした。ウィンドウがほかの起動から受け付けるのは http と https のアドレスだけです。ファイルはウィンドウのアドレス欄から開いてください。</translation>
    </message>
</context>
<context>
    <name>PageLinks</name>
    <message>
        <source>The link pattern cannot be compiled (PCRE2 error %1).</source>
        <translation>リンクのパターンをコンパイルできません（PCRE2 エラー %1）。</translation>
    </message>
    <message>
        <source>The page&apos;s links cannot be searched (PCRE2 error %1).</source>
        <translation>ページのリンクを検索できません（PCRE2 エラー %1）。</translation>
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
    <name>TCommandLine</name>
    <message>
        <source>Missing value after &apos;%1&apos;.</source>
        <translation>「%1」の後に値がありません。</translation>
    </message>
    <message>
        <source>Unexpected value after &apos;%1&apos;.</source>
        <translation>「%1」の後に予期しない値があります。</translation>
    </message>
    <message>
        <source>Unknown option &apos;%1&apos;.</source>
        <translation>不明なオプション「%1」です。</translation>
    </message>
    <message>
        <source>Unknown options: %1.</source>
        <translation>不明なオプションです: %1。</translation>
    </message>
    <message>
        <source>Usage: orvanta [options] [URL]</source>
        <translation>使い方: orvanta [オプション] [URL]</translation>
    </message>
    <message>
        <source>Options:</source>
        <translation>オプション:</translation>
    </message>
    <message>
        <source>Arguments:</source>
        <translation>引数:</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>このヘルプを表示して終了します。</translation>
    </message>
    <message>
        <source>Show the version and exit.</source>
        <translation>バージョンを表示して終了します。</translation>
    </message>
    <message>
        <source>Walk the start page and write FILE, then exit.</source>
        <translation>開始ページから巡回して FILE に書き出し、終了します。</translation>
    </message>
    <message>
        <source>The list page an export starts from, kept as the next
export&apos;s (by default the one kept, or else the one the
last walk in the window started from).</source>
        <translation>書き出しを始める商品一覧ページ。次の書き出しにも使われます
（既定では残してあるページ、なければウィンドウで前回の
巡回を始めたページ）。</translation>
    </message>
    <message>
        <source>Export without a window or a screen.</source>
        <translation>ウィンドウも画面も使わずに書き出します。</translation>
    </message>
    <message>
        <source>The address to open instead of the log-in address
(%1).</source>
        <translation>サインインページ（%1）の代わりに
開くアドレス。</translation>
    </message>
    <message>
        <source>Only one address can be opened; got %1.</source>
        <translation>開けるアドレスは 1 つだけですが、%1 個指定されました。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not an address.</source>
        <translation>「%1」はアドレスではありません。</translation>
    </message>
    <message>
        <source>--export needs a file name.</source>
        <translation>--export にはファイル名が必要です。</translation>
    </message>
    <message>
        <source>--start and --headless go with --export.</source>
        <translation>--start と --headless は --export と一緒に使います。</translation>
    </message>
    <message>
        <source>An export takes its start page from --start, not from URL.</source>
        <translation>書き出しの開始ページは URL ではなく --start で指定します。</translation>
    </message>
    <message>
        <source>--compare takes two files: OLD and NEW.</source>
        <translation>--compare には OLD と NEW の 2 つのファイルを指定します。</translation>
    </message>
    <message>
        <source>--%1 does not go with --compare.</source>
        <translation>--%1 は --compare と一緒に使えません。</translation>
    </message>
    <message>
        <source>--output needs a file name.</source>
        <translation>--output にはファイル名が必要です。</translation>
    </message>
    <message>
        <source>With --export: also write the changes since the file it
replaced to REPORT.</source>
        <translation>--export と共に: 置き換えたファイルからの変更も
REPORT に書き出します。</translation>
    </message>
    <message>
        <source>Compare the export OLD with the export NEW (given after
it) and write the changes as CSV; exit 0 with no
change, 1 with changes, 2 on trouble.</source>
        <translation>書き出し OLD と書き出し NEW（その後に指定）を比べ、
変更を CSV で書き出します。変更がなければ 0、
変更があれば 1、問題があれば 2 で終了します。</translation>
    </message>
    <message>
        <source>With --compare: write the changes to FILE, not to stdout.</source>
        <translation>--compare と共に: 変更を標準出力ではなく FILE に書き出します。</translation>
    </message>
    <message>
        <source>--output goes with --compare.</source>
        <translation>--output は --compare と一緒に使います。</translation>
    </message>
    <message>
        <source>--changes needs a file name.</source>
        <translation>--changes にはファイル名が必要です。</translation>
    </message>
    <message>
        <source>--changes goes with --export.</source>
        <translation>--changes は --export と一緒に使います。</translation>
    </message>
    <message>
        <source>Also show the browser engine&apos;s and the pages&apos; messages on stderr.</source>
        <translation>ブラウザーエンジンとページのメッセージも標準エラー出力に表示します。</translation>
    </message>
    <message>
        <source>Exit status:</source>
        <translation>終了ステータス:</translation>
    </message>
    <message>
        <source>Done: the export finished and FILE is in place (items
skipped are listed on stderr), or --compare found no
change.</source>
        <translation>完了: 書き出しが終わって FILE ができた（飛ばした商品は
標準エラー出力に一覧）か、--compare で変更がなかった。</translation>
    </message>
    <message>
        <source>Any other error, told on stderr; FILE stays as it was.
With --compare: the exports differ.</source>
        <translation>その他のエラー（理由は標準エラー出力）。FILE は元のまま。
--compare では、2 つの書き出しに違いがあった。</translation>
    </message>
    <message>
        <source>An unknown option or a second address (the usage is
printed); with --compare: a file that cannot be read or
is not an export.</source>
        <translation>不明なオプションか 2 つ目のアドレス（使い方を表示）。
--compare では、読み取れないか書き出しではないファイル。</translation>
    </message>
    <message>
        <source>The session has ended: sign in once in the window, then
run the same export again to go on where it stopped.</source>
        <translation>セッションが切れている: ウィンドウで一度サインインしてから
同じ書き出しをもう一度実行すると、止まったところから続ける。</translation>
    </message>
    <message>
        <source>Orvanta is running already with this browser profile.</source>
        <translation>このブラウザープロファイルで Orvanta がすでに動いている。</translation>
    </message>
    <message>
        <source>The signal n ended the export (143 for SIGTERM, 130 for
Ctrl+C); the next export to FILE goes on where it
stopped.</source>
        <translation>シグナル n で終了した（SIGTERM では 143、Ctrl+C では 130）。
次に FILE へ書き出すときは、止まったところから続ける。</translation>
    </message>
    <message>
        <source>Files:</source>
        <translation>ファイル:</translation>
    </message>
    <message>
        <source>The export: UTF-8 with a byte-order mark, CR LF, a
header line and one record per item. Values can hold
line breaks, so a record can take several lines.</source>
        <translation>書き出し: BOM 付き UTF-8、改行は CR LF、見出し行と商品ごとに
1 レコード。値が改行を含むことがあるため、1 レコードが
複数行になることがある。</translation>
    </message>
    <message>
        <source>The export being written; it replaces FILE once every
page has been read.</source>
        <translation>書き出し中のファイル。すべてのページを読み取ると FILE を
置き換える。</translation>
    </message>
    <message>
        <source>The file an export or a walk replaced
(items.previous.csv for items.csv), which the change
report compares with.</source>
        <translation>書き出しまたは巡回が置き換えたファイル（items.csv なら
items.previous.csv）。変更レポートはこれと比べる。</translation>
    </message>
    <message>
        <source>The walks&apos; journals, from which a walk cut off is
picked up.</source>
        <translation>巡回の記録。中断された巡回はここから再開する。</translation>
    </message>
    <message>
        <source>The browser profile: the sign-in&apos;s cookies; its cache
is in ~/.cache/Orvanta/Orvanta/profile.</source>
        <translation>ブラウザープロファイル: サインインの Cookie。キャッシュは
~/.cache/Orvanta/Orvanta/profile にある。</translation>
    </message>
    <message>
        <source>The settings.</source>
        <translation>設定。</translation>
    </message>
    <message>
        <source>Settings (in the settings file):</source>
        <translation>設定（設定ファイル内）:</translation>
    </message>
    <message>
        <source>Seconds a page may take to load (60).</source>
        <translation>ページの読み込みにかけてよい秒数（60）。</translation>
    </message>
    <message>
        <source>Seconds to wait before each retry of a page (2, 5, 15).</source>
        <translation>ページの再試行ごとに、その前に待つ秒数（2, 5, 15）。</translation>
    </message>
    <message>
        <source>Pages loaded at once, 1 to 4 (2).</source>
        <translation>同時に読み込むページの数。1～4（2）。</translation>
    </message>
    <message>
        <source>First and last pause in seconds after the back-office
refuses requests (2, 600).</source>
        <translation>バックオフィスが要求を拒否した後に待つ秒数の
最初と最後（2, 600）。</translation>
    </message>
    <message>
        <source>Seconds an export waits out an outage in all (1800).</source>
        <translation>書き出しが接続できない状態を待ち続ける合計の秒数（1800）。</translation>
    </message>
    <message>
        <source>The first of its pauses, which double, in seconds (30).</source>
        <translation>その最初の待ち時間の秒数。待つたびに倍になる（30）。</translation>
    </message>
    <message>
        <source>Whether a walk in the window keeps the file it replaces
(true).</source>
        <translation>ウィンドウでの巡回が、置き換えるファイルを残すかどうか
（true）。</translation>
    </message>
    <message>
        <source>The item-list page the last walk in the window started
from.</source>
        <translation>ウィンドウで前回の巡回を始めた商品一覧ページ。</translation>
    </message>
    <message>
        <source>The item-list page an export without --start starts
from: the first takes the window&apos;s last, walks in the
window later do not change it, --start replaces it.</source>
        <translation>--start なしの書き出しが始める商品一覧ページ。最初の書き出しが
ウィンドウの前回のページを残し、その後のウィンドウでの巡回では
変わらず、--start で置き換わります。</translation>
    </message>
    <message>
        <source>Orvanta walks the shop&apos;s item registrations in the marketplace&apos;s back-office
and writes one CSV record per item.</source>
        <translation>Orvanta はマーケットプレイスのバックオフィスにあるショップの商品登録情報を巡回し、
商品ごとに CSV のレコードを 1 つ書き出します。</translation>
    </message>
    <message>
        <source>Examples:
  An export every night at about 02:30 with the systemd user units the
  package keeps among its examples: sign in once in the window, ticking
  the back-office&apos;s &quot;stay signed in&quot;, start one walk there from the
  item-list page to export, then

    $ mkdir -p ~/.config/systemd/user
    $ cp /usr/share/doc/orvanta/examples/orvanta-export.* ~/.config/systemd/user/
    $ systemctl --user daemon-reload
    $ systemctl --user enable --now orvanta-export.timer

  It runs orvanta --export ~/orvanta/items.csv --changes
  ~/orvanta/changes.csv --headless; journalctl --user -u orvanta-export
  shows how the last run ended.
</source>
        <translation>例:
  パッケージの例に含まれる systemd のユーザーユニットで、毎晩
  02:30 ごろに書き出します。ウィンドウで一度、バックオフィスの
  「サインインしたままにする」を選んでサインインし、書き出したい
  商品一覧ページから巡回を一度開始してから、次のように実行します。

    $ mkdir -p ~/.config/systemd/user
    $ cp /usr/share/doc/orvanta/examples/orvanta-export.* ~/.config/systemd/user/
    $ systemctl --user daemon-reload
    $ systemctl --user enable --now orvanta-export.timer

  毎晩 orvanta --export ~/orvanta/items.csv --changes
  ~/orvanta/changes.csv --headless が実行されます。前回の実行が
  どう終わったかは journalctl --user -u orvanta-export で確認できます。
</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not opened: Orvanta opens only http, https and file addresses.</source>
        <translation>「%1」は開きません: Orvanta が開くのは http、https、file のアドレスだけです。</translation>
    </message>
</context>
<context>
    <name>TDocument</name>
    <message>
        <source>The page &quot;%1&quot; is not an HTML document.</source>
        <translation>ページ「%1」は HTML 文書ではありません。</translation>
    </message>
</context>
<context>
    <name>TEngineSandbox</name>
    <message>
        <source>Orvanta runs as root</source>
        <translation>Orvanta が root で動いています</translation>
    </message>
    <message>
        <source>QTWEBENGINE_DISABLE_SANDBOX is set</source>
        <translation>QTWEBENGINE_DISABLE_SANDBOX が設定されています</translation>
    </message>
    <message>
        <source>QTWEBENGINE_CHROMIUM_FLAGS holds %1</source>
        <translation>QTWEBENGINE_CHROMIUM_FLAGS に %1 があります</translation>
    </message>
    <message>
        <source>The browser&apos;s sandbox is off (%1): a page that breaks out of the browser can reach your files.</source>
        <translation>ブラウザーのサンドボックスが無効です（%1）。ブラウザーから抜け出したページがあなたのファイルに触れられます。</translation>
    </message>
    <message>
        <source>QTWEBENGINE_CHROMIUM_FLAGS holds %1, which turns the browser&apos;s sandbox off: Orvanta does not start with it. Remove it from the environment.</source>
        <translation>QTWEBENGINE_CHROMIUM_FLAGS に %1 があり、ブラウザーのサンドボックスが無効になります。Orvanta はこのままでは起動しません。環境から取り除いてください。</translation>
    </message>
</context>
<context>
    <name>TExportComparer</name>
    <message>
        <source>The file &quot;%1&quot; is not an export: it is empty.</source>
        <translation>ファイル「%1」は書き出したファイルではありません: 空です。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: line 1 is not the header line of the 72 columns (mng_number,item_number,item_name,...).</source>
        <translation>ファイル「%1」は書き出したファイルではありません: 1 行目が 72 列の見出し行（mng_number,item_number,item_name,...）ではありません。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; holds the item with the mng_number &quot;%2&quot; twice: on line %3 and on line %4.</source>
        <translation>ファイル「%1」には商品管理番号が「%2」の商品が 2 回あります: %3 行目と %4 行目です。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: the value that begins on line %2 has no closing double quote.</source>
        <translation>ファイル「%1」は書き出したファイルではありません: %2 行目で始まる値を閉じる二重引用符がありません。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: on line %2, other text follows the double quote that closes a value.</source>
        <translation>ファイル「%1」は書き出したファイルではありません: %2 行目で、値を閉じる二重引用符の後に別の文字があります。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: on line %2, a double quote stands inside a value that is not enclosed in double quotes.</source>
        <translation>ファイル「%1」は書き出したファイルではありません: %2 行目で、二重引用符で囲まれていない値の中に二重引用符があります。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: on line %2, a carriage return stands outside double quotes without a line feed after it.</source>
        <translation>ファイル「%1」は書き出したファイルではありません: %2 行目で、二重引用符の外に改行（LF）を伴わない復帰（CR）があります。</translation>
    </message>
    <message>
        <source>Cannot read the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を読み取れません: %2。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is not an export: the record on line %2 has not 72 fields but %3.</source>
        <translation>ファイル「%1」は書き出したファイルではありません: %2 行目のレコードの項目数が 72 ではなく %3 です。</translation>
    </message>
    <message>
        <source>The report &quot;%1&quot; would overwrite a file it compares: name another file with --output.</source>
        <translation>レポート「%1」は比較するファイルを上書きしてしまいます。--output には別のファイルを指定してください。</translation>
    </message>
</context>
<context>
    <name>TExportFinish</name>
    <message>
        <source>The walk from the start page %1 found no item, but &quot;%2&quot; holds items: it was left as it is. The walk was set aside (%3).</source>
        <translation>開始ページ %1 からの巡回では商品が見つかりませんでしたが、「%2」には商品があります。「%2」はそのままにしました。この巡回は別名で退避しました（%3）。</translation>
    </message>
    <message>
        <source>The file replaced is not kept: %1</source>
        <translation>置き換えたファイルは残していません: %1</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot; to disk: %2.</source>
        <translation>ファイル「%1」をディスクに書き込めません: %2。</translation>
    </message>
</context>
<context>
    <name>TExportTarget</name>
    <message>
        <source>Cannot open the file &quot;%1&quot; to replace it: %2.</source>
        <translation>置き換えるファイル「%1」を開けません: %2。</translation>
    </message>
    <message>
        <source>Cannot replace the file &quot;%1&quot;: another program is using it (%2).</source>
        <translation>ファイル「%1」を置き換えられません。別のプログラムが使用中です（%2）。</translation>
    </message>
    <message>
        <source>Cannot lock the file &quot;%1&quot; to replace it: %2.</source>
        <translation>置き換えるファイル「%1」をロックできません: %2。</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;: another export or another program is writing it (%2). Let it end first, or export to another file.</source>
        <translation>ファイル「%1」に書き込めません。別の書き出しか別のプログラムが書き込み中です（%2）。それが終わるのを待つか、別のファイルに書き出してください。</translation>
    </message>
    <message>
        <source>Cannot replace the file &quot;%1&quot; with &quot;%2&quot;: %3.</source>
        <translation>ファイル「%1」を「%2」で置き換えられません: %3。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; was replaced, but its folder &quot;%2&quot; could not be written to disk: %3.</source>
        <translation>ファイル「%1」は置き換えましたが、そのフォルダー「%2」をディスクに書き込めませんでした: %3。</translation>
    </message>
    <message>
        <source>The symbolic link &quot;%1&quot; is not followed: it belongs neither to you nor to the owner of its folder &quot;%2&quot;, which others may write to (a shared folder). Another user may have put it there; remove it, or name the file it points to.</source>
        <translation>シンボリックリンク「%1」はたどりません。あなたのものでも、フォルダー「%2」の所有者のものでもなく、そのフォルダーには他の人も書き込めます（共有フォルダー）。別のユーザーが置いたものかもしれません。リンクを削除するか、リンク先のファイルを指定してください。</translation>
    </message>
    <message>
        <source>Cannot export to &quot;%1&quot;: it is not a regular file (a folder, a device or a pipe), which an export cannot replace.</source>
        <translation>「%1」には書き出せません: 通常のファイルではありません（フォルダー、デバイスまたはパイプ）。書き出しはこれを置き換えられません。</translation>
    </message>
    <message>
        <source>The change report &quot;%1&quot; would overwrite the export &quot;%2&quot; or a file it keeps beside it (its .part or .previous file): name another file with --changes.</source>
        <translation>変更レポート「%1」は、書き出し先「%2」またはその横に置くファイル（.part または .previous ファイル）を上書きしてしまいます。--changes には別のファイルを指定してください。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; is there already and is not a walk of this export&apos;s (a link, another user&apos;s file, or a file with another name too): it is left alone, and nothing is written into it. Remove it, or export to another folder.</source>
        <translation>ファイル「%1」はすでにあり、この書き出しの巡回のものではありません（リンク、別のユーザーのファイル、または別の名前も持つファイル）。そのままにして、何も書き込みません。削除するか、別のフォルダーに書き出してください。</translation>
    </message>
    <message>
        <source>Cannot remove the file &quot;%1&quot; an earlier walk left: %2.</source>
        <translation>前の巡回が残したファイル「%1」を削除できません: %2。</translation>
    </message>
    <message>
        <source>Cannot create the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を作成できません: %2。</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」に書き込めません: %2。</translation>
    </message>
</context>
<context>
    <name>TPreviousExport</name>
    <message>
        <source>Cannot keep the previous export &quot;%1&quot; as &quot;%2&quot;: %3.</source>
        <translation>前回の書き出し「%1」を「%2」として残せません: %3。</translation>
    </message>
</context>
<context>
    <name>TRMSItemPage</name>
    <message>
        <source>No item can be read: the browser holds no document, so there is no form &quot;%1&quot; to read.</source>
        <translation>商品を読み取れません。ブラウザーに文書がないため、読み取るフォーム「%1」がありません。</translation>
    </message>
    <message>
        <source>No item can be read: %1.</source>
        <translation>商品を読み取れません: %1。</translation>
    </message>
    <message>
        <source>No item can be read from the page &quot;%1&quot;: it has no form &quot;%2&quot;.</source>
        <translation>ページ「%1」から商品を読み取れません。フォーム「%2」がありません。</translation>
    </message>
</context>
<context>
    <name>TRMSItemPageList</name>
    <message>
        <source>Cannot open the file &quot;%1&quot;: another program is using it (%2).</source>
        <translation>ファイル「%1」を開けません。別のプログラムが使用中です（%2）。</translation>
    </message>
    <message>
        <source>Cannot lock the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」をロックできません: %2。</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;: the path is too long (%2 characters; it must be shorter than %3).</source>
        <translation>ファイル「%1」に書き込めません。パスが長すぎます（%2 文字。%3 文字未満にしてください）。</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;: the path format is not supported (a colon may only follow a drive letter at the start).</source>
        <translation>ファイル「%1」に書き込めません。このパスの形式には対応していません（コロンは先頭のドライブ文字の直後にしか置けません）。</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;: the file name is blank.</source>
        <translation>ファイル「%1」に書き込めません。ファイル名が空白です。</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;: the path holds characters that are not allowed (control characters, &apos;&quot;&apos;, &apos;&lt;&apos;, &apos;&gt;&apos; or &apos;|&apos;).</source>
        <translation>ファイル「%1」に書き込めません。パスに使えない文字（制御文字、「&quot;」「&lt;」「&gt;」「|」）が含まれています。</translation>
    </message>
    <message>
        <source>Cannot create the file &quot;%1&quot;: the folder &quot;%2&quot; does not exist (%3).</source>
        <translation>ファイル「%1」を作成できません。フォルダー「%2」がありません（%3）。</translation>
    </message>
    <message>
        <source>Cannot open the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を開けません: %2。</translation>
    </message>
    <message>
        <source>Cannot examine the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を調べられません: %2。</translation>
    </message>
    <message>
        <source>Cannot empty the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を空にできません: %2。</translation>
    </message>
    <message>
        <source>the file system takes no more bytes</source>
        <translation>ファイルシステムがこれ以上のデータを受け付けません</translation>
    </message>
    <message>
        <source>Cannot write to the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」に書き込めません: %2。</translation>
    </message>
    <message>
        <source>Part of the line stays in the file and could not be removed: %1.</source>
        <translation>行の一部がファイルに残り、取り除けませんでした: %1。</translation>
    </message>
    <message>
        <source>Cannot close the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を閉じられません: %2。</translation>
    </message>
    <message>
        <source>Cannot write to the file &quot;%1&quot;: another file stands under its name now, or none (the walk&apos;s file was renamed, removed or replaced since the walk began writing it). Put the walk&apos;s file back under that name to go on, or start a new walk.</source>
        <translation>ファイル「%1」に書き込めません。その名前には今、別のファイルがあるか、ファイルがありません（巡回が書き込み始めてから、巡回のファイルの名前が変えられたか、削除されたか、置き換えられました）。続けるには巡回のファイルをその名前に戻すか、新しく巡回を開始してください。</translation>
    </message>
    <message>
        <source>Cannot write to the file &quot;%1&quot;: the folder &quot;%2&quot; does not exist (%3).</source>
        <translation>ファイル「%1」に書き込めません。フォルダー「%2」がありません（%3）。</translation>
    </message>
</context>
<context>
    <name>TSpreadsheetValueCounter</name>
    <message>
        <source>Cannot read the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を読み取れません: %2。</translation>
    </message>
</context>
<context>
    <name>TURLCollation</name>
    <message>
        <source>The collation of the locale &quot;%1&quot; cannot be opened: %2.</source>
        <translation>ロケール「%1」の照合順序を開けません: %2。</translation>
    </message>
</context>
<context>
    <name>TWalkJournal</name>
    <message>
        <source>Cannot move the walk journal &quot;%1&quot; aside: %2.</source>
        <translation>巡回の記録「%1」を退避できません: %2。</translation>
    </message>
    <message>
        <source>Cannot open the walk journal &quot;%1&quot;: %2.</source>
        <translation>巡回の記録「%1」を開けません: %2。</translation>
    </message>
    <message>
        <source>Cannot lock the walk journal &quot;%1&quot;: %2.</source>
        <translation>巡回の記録「%1」をロックできません: %2。</translation>
    </message>
    <message>
        <source>Cannot make the folder &quot;%1&quot; for the walk journal.</source>
        <translation>巡回の記録のためのフォルダー「%1」を作成できません。</translation>
    </message>
    <message>
        <source>Another walk is writing to the file &quot;%1&quot;, in this window or in another one. Stop that walk first, or choose another file.</source>
        <translation>このウィンドウか別のウィンドウで、別の巡回がファイル「%1」に書き出しています。先にその巡回を停止するか、別のファイルを選んでください。</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; is still running, in this window or in another one: it cannot be picked up twice.</source>
        <translation>ファイル「%1」への巡回は、このウィンドウか別のウィンドウでまだ実行中です。同じ巡回を二重に再開することはできません。</translation>
    </message>
    <message>
        <source>The last walk is still running, in this window or in another one: it cannot be picked up twice.</source>
        <translation>前回の巡回は、このウィンドウか別のウィンドウでまだ実行中です。同じ巡回を二重に再開することはできません。</translation>
    </message>
    <message>
        <source>Cannot read the walk journal &quot;%1&quot;: %2.</source>
        <translation>巡回の記録「%1」を読み取れません: %2。</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot be picked up: its journal &quot;%2&quot; does not match the walk&apos;s own order of pages.</source>
        <translation>ファイル「%1」への巡回を再開できません。巡回の記録「%2」が、巡回するページの順序と合いません。</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot be picked up: the file was changed since the walk was cut off (%2). Start a new walk to write it afresh.</source>
        <translation>ファイル「%1」への巡回を再開できません。巡回が中断されてからファイルが変更されました（%2）。新しく巡回を開始して書き直してください。</translation>
    </message>
    <message>
        <source>it no longer exists</source>
        <translation>ファイルがもうありません</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot be picked up: the file &quot;%2&quot; it is to replace was removed since the walk began.</source>
        <translation>ファイル「%1」への巡回を再開できません。この巡回で置き換えるはずのファイル「%2」が、巡回の開始後に削除されました。</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot be picked up: the file &quot;%2&quot; it is to replace did not exist when the walk began, and it does now.</source>
        <translation>ファイル「%1」への巡回を再開できません。この巡回で置き換えるはずのファイル「%2」は、巡回の開始時にはありませんでしたが、今はあります。</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot be picked up: the file &quot;%2&quot; it is to replace was changed or replaced since the walk began.</source>
        <translation>ファイル「%1」への巡回を再開できません。この巡回で置き換えるはずのファイル「%2」が、巡回の開始後に変更されたか置き換えられました。</translation>
    </message>
    <message>
        <source>Cannot open the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を開けません: %2。</translation>
    </message>
    <message>
        <source>Cannot open the file &quot;%1&quot;: another program is using it (%2).</source>
        <translation>ファイル「%1」を開けません。別のプログラムが使用中です（%2）。</translation>
    </message>
    <message>
        <source>Cannot lock the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」をロックできません: %2。</translation>
    </message>
    <message>
        <source>Cannot examine the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を調べられません: %2。</translation>
    </message>
    <message>
        <source>Cannot read the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を読み取れません: %2。</translation>
    </message>
    <message>
        <source>its header is not the one the walk wrote</source>
        <translation>見出し行が巡回の書き出したものと違います</translation>
    </message>
    <message>
        <source>Cannot cut the file &quot;%1&quot; back to the walk&apos;s last line: %2.</source>
        <translation>ファイル「%1」を巡回の最後の行まで切り詰められません: %2。</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot be picked up here: it was begun under the locale &quot;%2&quot;, which orders its pages, and this program runs under &quot;%3&quot;. Start the program under &quot;%2&quot; to go on with it.</source>
        <translation>ファイル「%1」への巡回はここでは再開できません。巡回はページの順序を決めるロケール「%2」で開始されましたが、このプログラムは「%3」で動いています。続けるには「%2」でプログラムを起動してください。</translation>
    </message>
    <message>
        <source>Cannot write the walk journal &quot;%1&quot;: %2.</source>
        <translation>巡回の記録「%1」に書き込めません: %2。</translation>
    </message>
    <message>
        <source>Cannot remove the walk journal &quot;%1&quot;: %2.</source>
        <translation>巡回の記録「%1」を削除できません: %2。</translation>
    </message>
    <message>
        <source>Another walk is writing to the file &quot;%1&quot;, in this window or in another one, under another name. Stop that walk first, or choose another file.</source>
        <translation>別の名前で同じファイル「%1」に書き出している巡回が、このウィンドウか別のウィンドウで動いています。先にその巡回を停止するか、別のファイルを選んでください。</translation>
    </message>
    <message>
        <source>its line %1, which ends at byte %2, is not the one the walk wrote</source>
        <translation>%2 バイト目で終わる %1 行目が、巡回の書き出した行と違います</translation>
    </message>
    <message>
        <source>it ends at byte %1, before the end of the walk&apos;s header</source>
        <translation>ファイルが %1 バイト目で終わっていて、見出し行より短くなっています</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot go on: the file was changed while the walk was paused (it ends at byte %2; the walk&apos;s last line ends at byte %3).</source>
        <translation>ファイル「%1」への巡回を続けられません: 一時停止中にファイルが変更されました（ファイルは %2 バイト目まで、巡回の最後の行は %3 バイト目まで）。</translation>
    </message>
    <message>
        <source>The journal of an interrupted walk could not be read, so that walk cannot be picked up; it was moved aside to &quot;%1&quot;. Start a new walk.</source>
        <translation>中断された巡回の記録を読み取れないため、その巡回は再開できません。記録は「%1」に退避しました。新しい巡回を開始してください。</translation>
    </message>
    <message>
        <source>The journal of the interrupted walk to the file &quot;%1&quot; could not be read, so that walk cannot be picked up; it was moved aside to &quot;%2&quot;. Start a new walk.</source>
        <translation>ファイル「%1」への中断された巡回の記録を読み取れないため、その巡回は再開できません。記録は「%2」に退避しました。新しい巡回を開始してください。</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot go on: part of a line stays at the file&apos;s end after a failed write, and could not be cut off (the file holds %2 bytes; the walk&apos;s last whole line ends at byte %3). Cut the file to %3 bytes, then press [続行] again.</source>
        <translation>ファイル「%1」への巡回は続行できません: 書き込みに失敗した行の一部がファイルの末尾に残り、切り取れませんでした（ファイルは %2 バイト、巡回の最後の完全な行は %3 バイト目で終わります）。ファイルを %3 バイトに切り詰めてから、もう一度［続行］を押してください。</translation>
    </message>
    <message>
        <source>Cannot write the walk journal &quot;%1&quot;: %2. Its last record could not be cut back either: %3.</source>
        <translation>巡回の記録「%1」に書き込めません: %2。最後に書き込んだ分を切り戻すこともできません: %3。</translation>
    </message>
    <message>
        <source>line %1 (item %2)</source>
        <translation>%1 行目（商品 %2）</translation>
    </message>
    <message>
        <source>The walk to the file &quot;%1&quot; cannot be picked up: after the walk&apos;s last recorded line (line %2, which ends at byte %3) the file holds lines the walk did not record: %4. After a power cut they can be the walk&apos;s own, which reached the file before its journal did; if they were added by hand, keep a copy. Cut the file to %3 bytes to go on: the walk reads those items again.</source>
        <translation>ファイル「%1」への巡回は再開できません: 巡回の記録にある最後の行（%2 行目、%3 バイト目で終わる）の後に、巡回の記録にない行があります: %4。停電の後では、巡回の記録より先にファイルに届いた巡回自身の行であることがあります。手で追加したものなら、コピーを取っておいてください。続行するにはファイルを %3 バイトに切り詰めてください。その商品は読み直されます。</translation>
    </message>
    <message>
        <source>Cannot write the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」に書き込めません: %2。</translation>
    </message>
    <message>
        <source>Cannot examine the walk journal &quot;%1&quot;: %2.</source>
        <translation>巡回の記録「%1」を調べられません: %2。</translation>
    </message>
    <message>
        <source>Cannot end the earlier walk&apos;s journal &quot;%1&quot;: %2.</source>
        <translation>前の巡回の記録「%1」を終えられません: %2。</translation>
    </message>
    <message>
        <source>The interrupted walk to the file &quot;%1&quot; cannot be picked up: the file no longer exists. Its journal was moved aside to &quot;%2&quot;.</source>
        <translation>中断された巡回のファイル「%1」はもうないため、その巡回は再開できません。巡回の記録は「%2」に退避しました。</translation>
    </message>
</context>
<context>
    <name>TWebBrowserLoadItemList</name>
    <message>
        <source>No item list can be read: %1.</source>
        <translation>商品一覧を読み取れません: %1。</translation>
    </message>
    <message>
        <source>No item list can be read: the browser shows no page.</source>
        <translation>商品一覧を読み取れません。ブラウザーにページが表示されていません。</translation>
    </message>
    <message>
        <source>No item list can be read from the page &quot;%1&quot;: it has no links to item-list pages or item pages.</source>
        <translation>ページ「%1」から商品一覧を読み取れません。商品一覧ページへのリンクも商品ページへのリンクもありません。</translation>
    </message>
</context>
<context>
    <name>TWebEnginePage</name>
    <message>
        <source>Log-in required</source>
        <translation>サインインが必要です</translation>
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
        <source>(not shown by the browser)</source>
        <translation>（ブラウザーが示していません）</translation>
    </message>
    <message>
        <source>The certificate of %1 on port %2 is not trusted: %3

Its SHA-256 fingerprint is %4.

Load the page anyway, and trust this certificate for %1 on port %2 only, until the program ends?</source>
        <translation>%1 のポート %2 の証明書は信頼されていません: %3

この証明書の SHA-256 フィンガープリントは %4 です。

それでもページを読み込み、プログラムを終了するまで、%1 のポート %2 に限ってこの証明書を信頼しますか？</translation>
    </message>
</context>
<context>
    <name>WebBrowserUrils</name>
    <message>
        <source>HTTP status %1</source>
        <translation>HTTP ステータス %1</translation>
    </message>
    <message>
        <source>the server asks for a user name and password</source>
        <translation>サーバーがユーザー名とパスワードを求めています</translation>
    </message>
    <message>
        <source>the server&apos;s certificate was rejected</source>
        <translation>サーバーの証明書が拒否されました</translation>
    </message>
    <message>
        <source>the load failed</source>
        <translation>読み込みに失敗しました</translation>
    </message>
    <message>
        <source>the page &quot;%1&quot; could not be loaded (%2)</source>
        <translation>ページ「%1」を読み込めませんでした（%2）</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>ホストが見つかりません</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>接続を拒否されました</translation>
    </message>
    <message>
        <source>connection reset</source>
        <translation>接続がリセットされました</translation>
    </message>
    <message>
        <source>connection closed</source>
        <translation>接続が閉じられました</translation>
    </message>
    <message>
        <source>the connection failed</source>
        <translation>接続できませんでした</translation>
    </message>
    <message>
        <source>timed out</source>
        <translation>タイムアウトしました</translation>
    </message>
    <message>
        <source>no network connection</source>
        <translation>ネットワークに接続されていません</translation>
    </message>
    <message>
        <source>the network changed</source>
        <translation>ネットワークが切り替わりました</translation>
    </message>
    <message>
        <source>address unreachable</source>
        <translation>アドレスに到達できません</translation>
    </message>
    <message>
        <source>the proxy server cannot be reached</source>
        <translation>プロキシサーバーに接続できません</translation>
    </message>
    <message>
        <source>empty response</source>
        <translation>サーバーから応答がありません</translation>
    </message>
    <message>
        <source>too many redirects</source>
        <translation>リダイレクトが多すぎます</translation>
    </message>
    <message>
        <source>the load was stopped</source>
        <translation>読み込みが中断されました</translation>
    </message>
    <message>
        <source>file not found</source>
        <translation>ファイルが見つかりません</translation>
    </message>
    <message>
        <source>access denied</source>
        <translation>アクセスが拒否されました</translation>
    </message>
    <message>
        <source>the port is not allowed</source>
        <translation>このポートは使用できません</translation>
    </message>
    <message>
        <source>no secure connection could be made with the server</source>
        <translation>サーバーと安全な接続を確立できませんでした</translation>
    </message>
    <message>
        <source>the certificate was issued for another server name</source>
        <translation>証明書は別のサーバー名に対して発行されています</translation>
    </message>
    <message>
        <source>the certificate has expired or is not valid yet</source>
        <translation>証明書の有効期限が切れているか、まだ有効になっていません</translation>
    </message>
    <message>
        <source>the certificate was issued by an authority that is not trusted</source>
        <translation>証明書は信頼されていない認証局が発行したものです</translation>
    </message>
    <message>
        <source>the certificate was revoked</source>
        <translation>証明書は失効しています</translation>
    </message>
    <message>
        <source>the certificate is not valid</source>
        <translation>証明書が無効です</translation>
    </message>
    <message>
        <source>the browser engine&apos;s error %1</source>
        <translation>ブラウザーエンジンのエラー %1</translation>
    </message>
    <message>
        <source>the browser engine&apos;s error %1 (%2)</source>
        <translation>ブラウザーエンジンのエラー %1（%2）</translation>
    </message>
    <message>
        <source>bad request</source>
        <translation>不正な要求</translation>
    </message>
    <message>
        <source>sign-in required</source>
        <translation>サインインが必要</translation>
    </message>
    <message>
        <source>access forbidden</source>
        <translation>アクセス禁止</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>ページが見つかりません</translation>
    </message>
    <message>
        <source>the server timed out</source>
        <translation>サーバーがタイムアウトしました</translation>
    </message>
    <message>
        <source>gone</source>
        <translation>ページは削除されています</translation>
    </message>
    <message>
        <source>too many requests</source>
        <translation>要求が多すぎます</translation>
    </message>
    <message>
        <source>internal server error</source>
        <translation>サーバー内部のエラー</translation>
    </message>
    <message>
        <source>bad gateway</source>
        <translation>ゲートウェイのエラー</translation>
    </message>
    <message>
        <source>gateway timeout</source>
        <translation>ゲートウェイのタイムアウト</translation>
    </message>
    <message>
        <source>service unavailable</source>
        <translation>サービスを利用できません</translation>
    </message>
    <message>
        <source>the server refused the request</source>
        <translation>サーバーが要求を拒否しました</translation>
    </message>
    <message>
        <source>server error</source>
        <translation>サーバーのエラー</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>an HTTP status and its meaning</comment>
        <translation>%1（%2）</translation>
    </message>
</context>
<context>
    <name>orvanta::TBrowserProfile</name>
    <message>
        <source>The browser profile&apos;s folder %1 could not be deleted.</source>
        <translation>ブラウザープロファイルのフォルダー %1 を削除できませんでした。</translation>
    </message>
    <message>
        <source>The cookies and the cache were deleted, but %1 could not be written to delete the rest of the browser profile at the next start: %2</source>
        <translation>Cookie とキャッシュは消去しましたが、次回の起動時にブラウザープロファイルの残りを消去するための %1 を書き込めませんでした: %2</translation>
    </message>
    <message>
        <source>The browser profile&apos;s folder %1 could not be made private to its user.</source>
        <translation>ブラウザープロファイルのフォルダー %1 を、そのユーザーだけが使えるようにできませんでした。</translation>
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
        <translation>前回の書き出し: %1
今回の書き出し: %2</translation>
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
    <message>
        <source>mng_number</source>
        <comment>the column of the item management number</comment>
        <translation>商品管理番号</translation>
    </message>
    <message>
        <source>Item name</source>
        <translation>商品名</translation>
    </message>
</context>
<context>
    <name>orvanta::TExport</name>
    <message>
        <source>The export was stopped in the window.</source>
        <translation>書き出しはウィンドウで停止されました。</translation>
    </message>
    <message>
        <source>HTTP status %1</source>
        <translation>HTTP ステータス %1</translation>
    </message>
    <message>
        <source>The page %1 was shown in place of the start page %2: the session has ended. Sign in once in the window (start orvanta without --export), then export again.</source>
        <translation>開始ページ %2 の代わりにページ %1 が表示されました。セッションが切れています。ウィンドウで一度サインインしてから（orvanta を --export なしで起動）、もう一度書き出してください。</translation>
    </message>
    <message>
        <source>The export paused at %1: the session has ended. Sign in once in the window (start orvanta without --export), then run the same export again to go on where it stopped.</source>
        <translation>書き出しは %1 で一時停止しました。セッションが切れています。ウィンドウで一度サインインしてから（orvanta を --export なしで起動）、同じ書き出しをもう一度実行すると、止まったところから続けます。</translation>
    </message>
    <message>
        <source>The export paused: %1</source>
        <translation>書き出しが一時停止しました: %1</translation>
    </message>
    <message>
        <source>The window was closed before the export had finished.</source>
        <translation>書き出しが終わる前にウィンドウが閉じられました。</translation>
    </message>
    <message>
        <source>The change report was not written: %1</source>
        <translation>変更レポートは書き出されませんでした: %1</translation>
    </message>
    <message>
        <source>No previous export (%1) to compare with: %2 added, 0 removed, 0 changed (report: %3).</source>
        <translation>比べる前回の書き出し（%1）がありません: 追加 %2 件、削除 0 件、変更 0 件（変更レポート: %3）。</translation>
    </message>
    <message>
        <source>Since the previous export: %1 added, %2 removed, %3 changed (report: %4).</source>
        <translation>前回から: 追加 %1 件、削除 %2 件、変更 %3 件（変更レポート: %4）。</translation>
    </message>
    <message>
        <source>Cannot read the file &quot;%1&quot;: %2.</source>
        <translation>ファイル「%1」を読み取れません: %2。</translation>
    </message>
    <message numerus="yes">
        <source>%n item(s) skipped, their pages gone or skipped in the window; they have no line:</source>
        <translation>
            <numerusform>%n 件の商品を飛ばしました（ページが存在しないか、ウィンドウで飛ばしたもの）。これらの商品の行は書き出していません:</numerusform>
        </translation>
    </message>
    <message>
        <source>The start page %1 asks for a user name and password, which an export cannot give. Sign in once in the window (start orvanta without --export), then export again.</source>
        <translation>開始ページ %1 がユーザー名とパスワードを求めていますが、書き出しでは入力できません。ウィンドウで一度サインインしてから（orvanta を --export なしで起動）、もう一度書き出してください。</translation>
    </message>
    <message>
        <source>The start page %1 was not loaded: the server&apos;s certificate is not trusted (%2).</source>
        <translation>開始ページ %1 を読み込めませんでした: サーバーの証明書が信頼されていません（%2）。</translation>
    </message>
    <message>
        <source>it came back as a document that is not HTML</source>
        <translation>HTML ではない文書が返されました</translation>
    </message>
    <message>
        <source>%1 written.</source>
        <translation>%1 を書き出しました。</translation>
    </message>
    <message>
        <source>The start page %1 shows a sign-in form: the session has ended. Sign in once in the window (start orvanta without --export), then export again.</source>
        <translation>開始ページ %1 にサインインフォームが表示されています。セッションが切れています。ウィンドウで一度サインインしてから（orvanta を --export なしで起動）、もう一度書き出してください。</translation>
    </message>
    <message>
        <source>The start page %1 links to no item-list page and no item page: nothing was exported.</source>
        <translation>開始ページ %1 には商品一覧ページへのリンクも商品ページへのリンクもありません。何も書き出していません。</translation>
    </message>
    <message>
        <source>The export was ended by %1; the next export to %2 goes on where it stopped.</source>
        <translation>書き出しは %1 によって終了しました。次に %2 へ書き出すときは、止まったところから続けます。</translation>
    </message>
    <message>
        <source>The start page %1 could not be loaded: the back-office refused it with the HTTP status %2, and the patience is spent (waited %3 of %4 s).</source>
        <translation>開始ページ %1 を読み込めませんでした: バックオフィスが HTTP ステータス %2 で拒否し、待機できる時間を使い切りました（%4 秒のうち %3 秒待機済み）。</translation>
    </message>
    <message>
        <source>The export&apos;s earlier walk to %1 cannot be picked up: %2 Nor can it be set aside: %3</source>
        <translation>%1 への前回の書き出しの巡回は再開できません: %2 退避することもできません: %3</translation>
    </message>
    <message>
        <source>The export&apos;s earlier walk to %1 cannot be picked up: %2 It was set aside (%3); the export starts afresh, and %4 stays as it is until it has finished.</source>
        <translation>%1 への前回の書き出しの巡回は再開できません: %2 この巡回は退避しました（%3）。書き出しを最初からやり直します。%4 はそれが終わるまでそのままです。</translation>
    </message>
    <message>
        <source>it did not finish loading within the time allowed (%1 s)</source>
        <translation>%1 秒以内に読み込みが終わりませんでした</translation>
    </message>
    <message numerus="yes">
        <source>%1 written: %n line(s).</source>
        <translation>
            <numerusform>%1 に書き出しました: %n 行。</numerusform>
        </translation>
    </message>
    <message>
        <source>The start page %1 could not be loaded: %2. Requests made in vain: %3.</source>
        <translation>開始ページ %1 を読み込めませんでした: %2。要求は %3 回とも失敗しました。</translation>
    </message>
    <message>
        <source>Nothing was exported.</source>
        <translation>何も書き出していません。</translation>
    </message>
    <message>
        <source>The change report was not written: %1 &quot;%2&quot; was left as it was; the next export puts the walk&apos;s file in place once the report can be made (or when run without --changes).</source>
        <translation>変更レポートは書き出されませんでした: %1 「%2」はそのままです。次の書き出しは、レポートを作れるようになったとき（または --changes なしで実行したとき）に巡回のファイルを置き換えます。</translation>
    </message>
    <message numerus="yes">
        <source>The file &quot;%1&quot; held %n line(s) after the walk&apos;s last record (%2); they were cut off, and their items are read again.</source>
        <translation>
            <numerusform>ファイル「%1」には巡回が最後に書き出したレコードの後に %n 行がありました（%2）。それらを切り取り、その商品を読み直します。</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 is in place, but the change report was not written: %2 The next export writes it.</source>
        <translation>%1 は置き換えましたが、変更レポートは書き出されませんでした: %2 次の書き出しで書き出します。</translation>
    </message>
    <message>
        <source>%1 is in place: its walk had finished when the last export was cut off. The change report cannot be written: the copy of the file it replaced (%2) is not the one that walk kept.</source>
        <translation>%1 は置き換え済みです。前回の書き出しが中断されたとき、その巡回は終わっていました。変更レポートは書き出せません: 置き換えたファイルのコピー（%2）が、その巡回の残したものではありません。</translation>
    </message>
    <message>
        <source>%1 written (its walk had finished when the last export was cut off).</source>
        <translation>%1 を書き出しました（前回の書き出しが中断されたとき、その巡回は終わっていました）。</translation>
    </message>
    <message>
        <source>%1 is the file of the last export&apos;s walk, which was cut off once it had replaced it, but the change report was not written: %2</source>
        <translation>%1 は前回の書き出しの巡回のファイルです。その書き出しは置き換えの後で中断されましたが、変更レポートは書き出されませんでした: %2</translation>
    </message>
</context>
<context>
    <name>orvanta::TFormMain</name>
    <message>
        <source>The sign-in information cannot be deleted while a walk is under way. Stop the walk first.</source>
        <translation>巡回中はサインイン情報を消去できません。先に［停止］を押してください。</translation>
    </message>
    <message>
        <source>Items written: %1 of %2 known. List pages read: %3 of %4. Elapsed: %5.</source>
        <translation>商品: %2 件中 %1 件を書き出し。一覧ページ: %4 ページ中 %3 ページを読み取り。経過時間: %5。</translation>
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
        <translation>停止までに書き出した行数: %1。所要時間: %2。</translation>
    </message>
    <message>
        <source>How many pages a walk loads at once. Lower it to 1 if the back-office objects.</source>
        <translation>巡回中に同時に読み込むページの数です。バックオフィスが同時の要求を嫌う場合は 1 まで下げてください。</translation>
    </message>
    <message>
        <source>Orvanta was started again to open %1, but a walk is under way in this window, so the address was not opened. Open it once the walk has ended, or stop the walk first.</source>
        <translation>%1 を開くために Orvanta がもう一度起動されましたが、このウィンドウで巡回が進行中のため、このアドレスは開きませんでした。巡回が終わってから開くか、先に巡回を停止してください。</translation>
    </message>
    <message>
        <source>An unexpected error occurred.</source>
        <translation>予期しないエラーが発生しました。</translation>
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
        <translation>前回の書き出しと比べられません: %1</translation>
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
        <translation>前回の書き出し（%1）からの変更を表示します。</translation>
    </message>
    <message>
        <source>Go on without the item page the walk paused on: it gets no line and is listed at the end.</source>
        <translation>巡回が一時停止した商品ページを飛ばして続けます。その商品の行は書き出されず、終了時に一覧で示されます。</translation>
    </message>
    <message>
        <source>The back-office refused pages or answered slowly: the walk loads fewer pages at once and tries more again later.</source>
        <translation>バックオフィスがページを拒否したか応答が遅かったため、同時に読み込むページを減らしています。後でまた増やしてみます。</translation>
    </message>
    <message>
        <source>limited to %1 automatically</source>
        <translation>自動で %1 ページに制限中</translation>
    </message>
    <message>
        <source>Requests start again in %1 seconds.</source>
        <translation>あと %1 秒で要求を再開します。</translation>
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
    <message>
        <source>Delete the browser&apos;s cookies and cache? You will have to sign in to the back-office again. The rest of what the browser keeps is deleted at the next start. Certificates you chose to trust in this run stay trusted until Orvanta ends.</source>
        <translation>ブラウザーの Cookie とキャッシュを消去しますか？ バックオフィスにはサインインし直す必要があります。ブラウザーが保存しているその他のデータは次回の起動時に消去されます。この実行中に信頼することにした証明書は、Orvanta を終了するまで信頼されたままです。</translation>
    </message>
    <message>
        <source>The file &quot;%1&quot; goes on after the walk&apos;s last record with lines the walk did not record: %2. After a power cut they can be the walk&apos;s own, which reached the file before its journal did; if someone added them, they are lost when cut. Cut them off and go on (their items are read again), or leave the file as it is?</source>
        <translation>ファイル「%1」には、巡回が最後に書き出したレコードの後に、巡回の記録にない行が続いています: %2。停電の後では、巡回の記録より先にファイルに届いた巡回自身の行であることがあります。誰かが追加したものなら、切り取ると失われます。切り取って続行しますか（その商品は読み直されます）、それともファイルをそのままにしますか？</translation>
    </message>
    <message>
        <source>Cut them and go on</source>
        <translation>切り取って続行</translation>
    </message>
    <message>
        <source>Leave the file alone</source>
        <translation>ファイルをそのままにする</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>進む</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>再読み込み</translation>
    </message>
    <message>
        <source>A walk to %1 was cut off before it had finished. Press [続行] to pick it up where it stopped.</source>
        <translation>%1 への巡回は終わる前に途切れました。［続行］を押すと、止まったところから再開します。</translation>
    </message>
    <message>
        <source>A walk is under way in this window: it reads the page shown, so another page cannot be opened now. Stop the walk first, or wait until it pauses.</source>
        <translation>このウィンドウで巡回が進行中です。巡回は表示中のページを読み取っているため、今は別のページを開けません。先に巡回を停止するか、一時停止するまで待ってください。</translation>
    </message>
    <message>
        <source>The page shown is not an item list: it links to no list page and no item page, so no walk began and the file was left as it was. Open the back-office&apos;s item list (its first page), then press [開始] again.</source>
        <translation>表示中のページは商品一覧ページではありません: 一覧ページへのリンクも商品ページへのリンクもないため、巡回は開始せず、ファイルはそのままです。バックオフィスの商品一覧（その最初のページ）を開いてから、もう一度［開始］を押してください。</translation>
    </message>
    <message>
        <source>The lines of the walk that was ended are kept in %1.</source>
        <translation>終了させた巡回の行は %1 に残してあります。</translation>
    </message>
    <message numerus="yes">
        <source>%n line(s) written</source>
        <translation>
            <numerusform>%n 行書き出し済み</numerusform>
        </translation>
    </message>
    <message>
        <source>lines written before this start of Orvanta</source>
        <translation>今回 Orvanta を起動する前に書き出した行</translation>
    </message>
    <message>
        <source>an unknown page</source>
        <translation>不明なページ</translation>
    </message>
    <message>
        <source>A walk to %1 (%2, started from %3) has not finished; [続行] can pick it up. Keep that walk, or end it and start the new one?</source>
        <translation>%1 への巡回（%2、開始ページ %3）はまだ終わっていません。［続行］で再開できます。その巡回を残しますか、それとも終了して新しい巡回を開始しますか？</translation>
    </message>
    <message>
        <source>The new walk writes to the same file: the lines written so far are kept in %1 first.</source>
        <translation>新しい巡回は同じファイルに書き出します: これまでに書き出した行は先に %1 に残します。</translation>
    </message>
    <message>
        <source>End it and start the new walk</source>
        <translation>終了して新しい巡回を開始</translation>
    </message>
    <message>
        <source>Keep that walk</source>
        <translation>その巡回を残す</translation>
    </message>
    <message numerus="yes">
        <source>A walk to %1 is under way (%n line(s) written). Stop it and close Orvanta? [続行] picks it up at the next start.</source>
        <translation>
            <numerusform>%1 への巡回が進行中です（%n 行書き出し済み）。巡回を停止して Orvanta を閉じますか？次回の起動時に［続行］で再開できます。</numerusform>
        </translation>
    </message>
    <message>
        <source>Stop the walk and close</source>
        <translation>巡回を停止して閉じる</translation>
    </message>
    <message>
        <source>Keep the window</source>
        <translation>ウィンドウを閉じない</translation>
    </message>
    <message>
        <source>%1 (last written %2, started from %3)</source>
        <translation>%1（最後に書き出したのは %2、開始ページ %3）</translation>
    </message>
    <message>
        <source>Several walks were cut off before they finished. Which one should [続行] pick up? The one written last comes first.</source>
        <translation>終わる前に中断された巡回が複数あります。［続行］でどの巡回を再開しますか？ 最後に書き出した巡回が先頭です。</translation>
    </message>
    <message>
        <source>Pick it up</source>
        <translation>再開</translation>
    </message>
</context>
<context>
    <name>orvanta::TMessageBar</name>
    <message>
        <source>Close this message</source>
        <translation>このメッセージを閉じる</translation>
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
        <translation>巡回を開始できません: 表示中のページを読み取れませんでした。</translation>
    </message>
    <message>
        <source>The page %1 asks for a user name and password, which the walk does not give. Sign in to it in the browser, then press [続行].</source>
        <translation>ページ %1 がユーザー名とパスワードを求めていますが、巡回中は入力できません。ブラウザーでサインインしてから［続行］を押してください。</translation>
    </message>
    <message>
        <source>The page %1 was shown in place of %2, which the walk asked for: the sign-in page, perhaps. Sign in again, then press [続行].</source>
        <translation>巡回で %2 を開こうとしましたが、ページ %1（サインインページかもしれません）が表示されました。サインインし直してから［続行］を押してください。</translation>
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
        <source>%1 Press [続行] to go on.</source>
        <translation>%1 ［続行］を押すと続けます。</translation>
    </message>
    <message>
        <source>The back-office refused the page %1 with the HTTP status %2: it wants fewer requests.</source>
        <translation>バックオフィスがページ %1 を HTTP ステータス %2 で拒否しました。アクセスを減らすよう求めています。</translation>
    </message>
    <message>
        <source>The page %1 was skipped, but that could not be kept: %2</source>
        <translation>ページ %1 を飛ばしましたが、そのことを記録できませんでした: %2</translation>
    </message>
    <message>
        <source>The page %1 came back as a document that is not HTML.</source>
        <translation>ページ %1 は HTML ではない文書として返されました。</translation>
    </message>
    <message>
        <source>The page %1 did not finish loading within the time allowed (%2 s).</source>
        <translation>ページ %1 の読み込みが %2 秒以内に終わりませんでした。</translation>
    </message>
    <message>
        <source>%1 The patience is spent (waited %2 of %3 s).</source>
        <translation>%1 待機できる時間を使い切りました（%3 秒のうち %2 秒待機済み）。</translation>
    </message>
    <message>
        <source>%1 Requests to %2 wait until %3 (%4 s).</source>
        <translation>%1 %2 への要求は %3 まで（%4 秒）待ちます。</translation>
    </message>
    <message>
        <source>%1 How long the back-office asks to wait cannot be read here; the pause follows walk/refusalPauses.</source>
        <translation>%1 バックオフィスが求める待ち時間はここでは読み取れないため、walk/refusalPauses に従って待ちます。</translation>
    </message>
    <message>
        <source>%1 The back-office seems to be out of reach: requesting it again in %2 s (waited %3 of %4 min).</source>
        <translation>%1 バックオフィスに接続できないようです。%2 秒後にもう一度要求します（%4 分のうち %3 分待機済み）。</translation>
    </message>
    <message>
        <source>%1 Requests made in vain: %2. Check the page in the browser, then press [続行] to request it again, or [この商品を飛ばす] to go on without it.</source>
        <translation>%1 要求は %2 回とも失敗しました。ブラウザーでページを確認してから［続行］を押すと、もう一度要求します。［この商品を飛ばす］を押すと、この商品を飛ばして続けます。</translation>
    </message>
    <message>
        <source>%1 Requests made in vain: %2. Check the page in the browser, then press [続行] to request it again.</source>
        <translation>%1 要求は %2 回とも失敗しました。ブラウザーでページを確認してから［続行］を押すと、もう一度要求します。</translation>
    </message>
    <message>
        <source>%1 Requesting it again in %2 s (retry %3 of %4).</source>
        <translation>%1 %2 秒後にもう一度要求します（再試行 %3/%4 回目）。</translation>
    </message>
    <message>
        <source>The page %1 shows a sign-in form in place of what the walk reads from it: the session has ended. Sign in again, then press [続行].</source>
        <translation>ページ %1 に、巡回が読み取る内容の代わりにサインインフォームが表示されました。セッションが切れています。サインインし直してから［続行］を押してください。</translation>
    </message>
    <message>
        <source>%1 Press [続行] once the connection can be trusted.</source>
        <translation>%1 接続を信頼できるようになったら［続行］を押してください。</translation>
    </message>
    <message>
        <source>The walk cannot start. %1</source>
        <translation>巡回を開始できません。%1</translation>
    </message>
    <message numerus="yes">
        <source>%n link(s) not loaded: they lead off the back-office (%1).</source>
        <translation>
            <numerusform>%n 件のリンクは読み込みませんでした: バックオフィス（%1）の外へのリンクです。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n value(s) begin with =, +, - or @, which a spreadsheet may run as a formula: open the file with text columns.</source>
        <translation>
            <numerusform>%n 件の値が =、+、-、@ のいずれかで始まります。表計算ソフトが数式として実行することがあるので、列を文字列に指定してファイルを開いてください。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n page(s) were read while requests of their own were still going: the time to wait for them ran out. Check what their lines hold.</source>
        <translation>
            <numerusform>%n 件のページは、ページ自身の要求がまだ続いているうちに読み取りました（待つ時間を過ぎました）。それらの行の内容を確かめてください。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n value(s) hold control characters.</source>
        <translation>
            <numerusform>%n 件の値に制御文字があります。</numerusform>
        </translation>
    </message>
    <message>
        <source>The back-office refused the walk before it was stopped: requests to %1 wait until %2 (%3 s).</source>
        <translation>停止する前にバックオフィスが巡回を拒否しました: %1 への要求は %2 まで待ちます（%3 秒）。</translation>
    </message>
</context>
<context>
    <name>orvanta::TSingleInstance</name>
    <message>
        <source>Orvanta cannot listen on %1: %2.</source>
        <translation>Orvanta は %1 で待ち受けできません: %2。</translation>
    </message>
    <message>
        <source>Orvanta cannot create its lock file %1.</source>
        <translation>Orvanta はロックファイル %1 を作成できません。</translation>
    </message>
    <message>
        <source>Orvanta is running already (process %1) but does not answer on %2: %3.</source>
        <translation>Orvanta はすでに動いています（プロセス %1）が、%2 で応答しません: %3。</translation>
    </message>
    <message>
        <source>Orvanta is running already (process %1) but did not answer on %2.</source>
        <translation>Orvanta はすでに動いています（プロセス %1）が、%2 で応答しませんでした。</translation>
    </message>
</context>
<context>
    <name>orvanta::TWalkSession</name>
    <message>
        <source>Cannot keep the lines of the unfinished walk to &quot;%1&quot; in &quot;%2&quot;: %3.</source>
        <translation>終わっていない巡回のファイル「%1」の行を「%2」に残せません: %3。</translation>
    </message>
</context>
<context>
    <name>orvanta::TWebEngineBrowser</name>
    <message>
        <source>The address &quot;%1&quot; cannot be loaded.</source>
        <translation>アドレス「%1」は読み込めません。</translation>
    </message>
    <message>
        <source>the page went on to another address while it was read</source>
        <translation>読み取り中にページが別のアドレスへ移りました</translation>
    </message>
    <message>
        <source>the page showed %1 in place of the address asked for</source>
        <translation>求めたアドレスではなく %1 が表示されました</translation>
    </message>
    <message>
        <source>the page was still being loaded when it was read</source>
        <translation>読み取ったとき、ページはまだ読み込み中でした</translation>
    </message>
</context>
<context>
    <name>orvanta::TWebEnginePage</name>
    <message>
        <source>the page went on to another address as it loaded</source>
        <translation>読み込み中にページが別のアドレスへ移りました</translation>
    </message>
    <message>
        <source>the page&apos;s renderer was killed (out of memory, perhaps)</source>
        <translation>ページのレンダラーが強制終了されました（メモリー不足かもしれません）</translation>
    </message>
    <message>
        <source>the page&apos;s renderer ended abnormally (status %1)</source>
        <translation>ページのレンダラーが異常終了しました（状態 %1）</translation>
    </message>
    <message>
        <source>a certificate of %1 was trusted for another port only, and this port&apos;s is not asked about until Orvanta ends</source>
        <translation>%1 の証明書はほかのポートに限って信頼されています。このポートの証明書は Orvanta を終了するまで確認しません</translation>
    </message>
    <message>
        <source>a service worker of the site answered in its place</source>
        <translation>サイトのサービスワーカーがページの代わりに応答しました</translation>
    </message>
</context>
<context>
    <name>orvanta::main</name>
    <message>
        <source>The folder &quot;%1&quot; for the export&apos;s file does not exist.</source>
        <translation>書き出すファイルのフォルダー「%1」がありません。</translation>
    </message>
    <message>
        <source>Ended by %1.</source>
        <translation>%1 によって終了しました。</translation>
    </message>
    <message>
        <source>%1 received while ending; Orvanta ends within %2 seconds.</source>
        <translation>終了の途中で %1 を受け取りました。Orvanta は %2 秒以内に終了します。</translation>
    </message>
    <message>
        <source>The export has ended, but the program did not close within %1 seconds: it ends now, with the export&apos;s exit status.</source>
        <translation>書き出しは終わりましたが、プログラムが %1 秒以内に閉じませんでした。書き出しの終了ステータスで今終了します。</translation>
    </message>
</context>
</TS>
