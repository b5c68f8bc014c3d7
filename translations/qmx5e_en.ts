<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CodeTransfer</name>
    <message>
        <source>ｺｰﾄﾞの取込み</source>
        <translation>Import Codes</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞの書出し</source>
        <translation>Export Codes</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞの入力</source>
        <translation>Enter a Code</translation>
    </message>
</context>
<context>
    <name>FileFilters</name>
    <message>
        <source>ﾃｷｽﾄﾌｧｲﾙ (*.Txt)</source>
        <translation>Text files (*.Txt)</translation>
    </message>
    <message>
        <source>ｶﾝﾏ形式ﾃﾞｰﾀﾌｧｲﾙ (*.Csv)</source>
        <translation>Comma-separated data files (*.Csv)</translation>
    </message>
    <message>
        <source>ﾘﾓｺﾝ波形ｲﾒｰｼﾞﾌｧｲﾙ (*.Bmp)</source>
        <translation>Remote-control waveform images (*.Bmp)</translation>
    </message>
    <message>
        <source>全てのﾌｧｲﾙ (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
</context>
<context>
    <name>FirmwareDownload</name>
    <message>
        <source>Hexファイル (*.Hex)</source>
        <translation>Hex files (*.Hex)</translation>
    </message>
    <message>
        <source>全てのファイル (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
</context>
<context>
    <name>LearnIntake</name>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>学習出来ません。</source>
        <translation>Cannot learn.</translation>
    </message>
    <message>
        <source>学習完了しました。</source>
        <translation>Learning completed.</translation>
    </message>
    <message>
        <source>学習完了しました。
但し繰返しフレームが1回なので、信頼性は低いです。</source>
        <translation>Learning completed.
The frame came only once, though, so the code is not very reliable.</translation>
    </message>
    <message>
        <source>学習の信頼性が低いです。リモコンのボタンを１秒以上押して下さい。</source>
        <translation>The learned code is not reliable. Hold the remote control&apos;s button down for one second or longer.</translation>
    </message>
</context>
<context>
    <name>LearnTable</name>
    <message>
        <source>コピー (&amp;Copy)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>コピー (&amp;Copy) ：[ %1 ]</source>
        <translation>&amp;Copy: [ %1 ]</translation>
    </message>
</context>
<context>
    <name>QuitSignals</name>
    <message>
        <source>未保存のテーブルを書き出せませんでした：</source>
        <translation>The unsaved table could not be written: </translation>
    </message>
    <message>
        <source>終了シグナル：未保存のテーブルを書き出しました：</source>
        <translation>Quit signal: the unsaved table was written to </translation>
    </message>
    <message>
        <source>前回の終了シグナルで未保存のテーブルを書き出しました：</source>
        <translation>At the last quit signal the unsaved table was written to </translation>
    </message>
</context>
<context>
    <name>qmx::BoardLink</name>
    <message>
        <source>ソケットを使用中は値を変更できません</source>
        <translation>The address cannot be changed while the socket is in use</translation>
    </message>
    <message>
        <source>%1 が閉じられました。
通信設定をやり直して下さい。</source>
        <translation>%1 has been closed.
Please set up the connection again.</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirmation</translation>
    </message>
</context>
<context>
    <name>qmx::CommandBox</name>
    <message>
        <source>Q-MX5-Etherに接続して下さい</source>
        <translation>Please connect to Q-MX5-Ether.</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirmation</translation>
    </message>
</context>
<context>
    <name>qmx::RowCommands</name>
    <message>
        <source>コピーした内容を現在の行に張付けます。
よろしいですか？</source>
        <translation>The copied row will be pasted over the current row.
Are you sure?</translation>
    </message>
    <message>
        <source>張付確認</source>
        <translation>Confirm Paste</translation>
    </message>
    <message>
        <source>250行目の学習情報が表から押し出されて失われます。
よろしいですか？</source>
        <translation>The learned code in row 250 will be pushed out of the table and lost.
Are you sure?</translation>
    </message>
    <message>
        <source>挿入確認</source>
        <translation>Confirm Insert</translation>
    </message>
    <message>
        <source>現在の行を削除して前詰めにします。
よろしいですか？</source>
        <translation>The current row will be deleted and the rows below it moved up.
Are you sure?</translation>
    </message>
    <message>
        <source>削除確認</source>
        <translation>Confirm Delete</translation>
    </message>
</context>
<context>
    <name>qmx::TfrmCom</name>
    <message>
        <source>無し</source>
        <translation>None</translation>
    </message>
    <message>
        <source>通信ﾊﾟﾗﾒｰﾀ設定</source>
        <translation>Serial Port Settings</translation>
    </message>
    <message>
        <source>通信ﾊﾟﾗﾒｰﾀ</source>
        <translation>Line Settings</translation>
    </message>
    <message>
        <source>接続ﾎﾟｰﾄ</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>ﾎﾞｰﾚｰﾄ</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>ﾃﾞｰﾀﾋﾞｯﾄ</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>ﾊﾟﾘﾃｨﾁｪｯｸ</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>ｽﾄｯﾌﾟﾋﾞｯﾄ</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>送信条件</source>
        <translation>Sending</translation>
    </message>
    <message>
        <source>ﾍｯﾀﾞｰ</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>ﾃﾞﾘﾐﾀ</source>
        <translation>Delimiter</translation>
    </message>
    <message>
        <source>受信条件</source>
        <translation>Receiving</translation>
    </message>
    <message>
        <source>ﾀｲﾑｱｳﾄ</source>
        <translation>Time-out</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>切断</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&apos;%1&apos; は整数ではありません
(%2)</source>
        <translation>&apos;%1&apos; is not an integer
(%2)</translation>
    </message>
</context>
<context>
    <name>qmx::TfrmDownload</name>
    <message>
        <source>ファームウェアー転送の準備中です、しばらくお待ちください。</source>
        <translation>Preparing the firmware transfer, please wait.</translation>
    </message>
</context>
<context>
    <name>qmx::TfrmMain</name>
    <message>
        <source>次の文字はテーブルファイルにそのまま保存できないため、置き換えて保存しました。
</source>
        <translation>These characters cannot be stored in the table file as they are, so they were replaced when saving.
</translation>
    </message>
    <message>
        <source>
… 他 %1 件</source>
        <translation>
… and %1 more</translation>
    </message>
    <message>
        <source>変更</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙ (&amp;File)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>新規作成 (&amp;New)</source>
        <translation>&amp;New</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙを開く (&amp;Open)</source>
        <translation>&amp;Open...</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙに保存 (&amp;Save)</source>
        <translation>&amp;Save...</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞの取込み (I&amp;mport...)</source>
        <translation>I&amp;mport Codes...</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞの書出し (E&amp;xport...)</source>
        <translation>E&amp;xport Codes...</translation>
    </message>
    <message>
        <source>ｺｰﾄﾞの入力 (&amp;Protocol...)</source>
        <translation>Enter Code by &amp;Protocol...</translation>
    </message>
    <message>
        <source>通信設定 (&amp;Com)</source>
        <translation>&amp;Communication Settings...</translation>
    </message>
    <message>
        <source>通信設定 (&amp;IP Setup)</source>
        <translation>&amp;IP Settings...</translation>
    </message>
    <message>
        <source>ファームウェアーの更新(&amp;Update)</source>
        <translation>&amp;Update Firmware...</translation>
    </message>
    <message>
        <source>終了 (&amp;Quit)</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>ｵﾌﾟｼｮﾝ (&amp;Option)</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>ﾘﾓｺﾝ波形の保存 (&amp;Save)</source>
        <translation>&amp;Save Waveform...</translation>
    </message>
    <message>
        <source>ﾘﾓｺﾝ波形の印刷 (&amp;Print)</source>
        <translation>&amp;Print Waveform...</translation>
    </message>
    <message>
        <source>貼付け・上書き (&amp;Paste)</source>
        <translation>&amp;Paste (Overwrite)</translation>
    </message>
    <message>
        <source>貼付け・挿入 (&amp;Insert Paste)</source>
        <translation>&amp;Insert Paste</translation>
    </message>
    <message>
        <source>行挿入 (&amp;New Line)</source>
        <translation>Insert &amp;New Line</translation>
    </message>
    <message>
        <source>行削除 (&amp;Delete Line)</source>
        <translation>&amp;Delete Line</translation>
    </message>
    <message>
        <source>テスト発射</source>
        <translation>Test Fire</translation>
    </message>
    <message>
        <source>Q-MX5-Ether に登録</source>
        <translation>Register to Q-MX5-Ether</translation>
    </message>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Q-MX読込み</source>
        <translation>Read from Q-MX</translation>
    </message>
    <message>
        <source>学習 On</source>
        <translation>Learning On</translation>
    </message>
    <message>
        <source>学習確認</source>
        <translation>Confirm Learning</translation>
    </message>
    <message>
        <source>Hi幅</source>
        <translation>Hi width</translation>
    </message>
    <message>
        <source>Wi幅</source>
        <translation>Wi width</translation>
    </message>
    <message>
        <source>Q-MX5-Ether に送信</source>
        <translation>Send to Q-MX5-Ether</translation>
    </message>
    <message>
        <source>学習 Off</source>
        <translation>Learning Off</translation>
    </message>
    <message>
        <source>学習を無視しました：前回の学習結果が未確定です。（学習 Off → On で次の学習に進みます）</source>
        <translation>Learning ignored: the previous learning result is not settled yet. (Switch Learning Off, then On, to go on to the next learning.)</translation>
    </message>
    <message>
        <source>接続中</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>Q-MX5のテーブルファイルでは有りません。
強制的に開きますか？</source>
        <translation>This is not a Q-MX5 table file.
Open it anyway?</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>見つかりません: </source>
        <translation>Not found: </translation>
    </message>
    <message>
        <source>テーブルファイルを開けませんでした。
</source>
        <translation>The table file could not be opened.
</translation>
    </message>
    <message>
        <source>テーブルファイルを読み込めませんでした。
</source>
        <translation>The table file could not be read.
</translation>
    </message>
    <message>
        <source>学習情報を新規作成します。画面の学習情報を破棄してよろしいですか？</source>
        <translation>A new table will be started. Discard the learned codes on the screen?</translation>
    </message>
    <message>
        <source>現在の学習情報を保存していません
破棄してよろしいですか？</source>
        <translation>The current learned codes have not been saved.
Discard them?</translation>
    </message>
    <message>
        <source>選択されたファイル形式では保存出来ません。</source>
        <translation>The table cannot be saved in the selected file format.</translation>
    </message>
    <message>
        <source>テーブルファイルを保存できませんでした。
</source>
        <translation>The table file could not be saved.
</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>Q-MX5-Etherに接続して下さい</source>
        <translation>Please connect to Q-MX5-Ether.</translation>
    </message>
    <message>
        <source>学習情報が保存されていません。
終了する前に保存しますか？</source>
        <translation>The learned codes have not been saved.
Save them before quitting?</translation>
    </message>
    <message>
        <source>設定ファイルを保存できませんでした。
</source>
        <translation>The settings file could not be saved.
</translation>
    </message>
</context>
<context>
    <name>qmx::TfrmTcp</name>
    <message>
        <source>接続</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>切断</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>ｷｬﾝｾﾙ</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>送信データ付加情報</source>
        <translation>Send framing</translation>
    </message>
    <message>
        <source>ヘッダー</source>
        <translation>Header</translation>
    </message>
    <message>
        <source>デリミタ</source>
        <translation>Delimiter</translation>
    </message>
</context>
<context>
    <name>qmx::TfrmTws</name>
    <message>
        <source>登録実行</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>登録範囲</source>
        <translation>Rows to register</translation>
    </message>
    <message>
        <source>現カーソル行のみ登録</source>
        <translation>Only the current row</translation>
    </message>
    <message>
        <source>全ての行を登録</source>
        <translation>All rows</translation>
    </message>
    <message>
        <source>空白行の処理</source>
        <translation>Blank rows</translation>
    </message>
    <message>
        <source>空白行はスキップ</source>
        <translation>Skip blank rows</translation>
    </message>
    <message>
        <source>空白行は削除</source>
        <translation>Delete blank rows</translation>
    </message>
    <message>
        <source>登録完了しました。  </source>
        <translation>Registration completed.  </translation>
    </message>
    <message>
        <source>登録を中止しました。  </source>
        <translation>Registration stopped.  </translation>
    </message>
    <message>
        <source>登録できませんでした。
Q-MX5-Ether から「%1」への応答がありません。</source>
        <translation>Registration failed.
Q-MX5-Ether did not answer &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>登録できませんでした。
「%1」に Q-MX5-Ether がエラーを返しました。
%2</source>
        <translation>Registration failed.
Q-MX5-Ether returned an error for &quot;%1&quot;.
%2</translation>
    </message>
    <message>
        <source>登録できませんでした。
Q-MX5-Ether との接続が切れました。</source>
        <translation>Registration failed.
The connection to Q-MX5-Ether was lost.</translation>
    </message>
    <message>
        <source>Q-MX5-Etherに接続して下さい</source>
        <translation>Please connect to Q-MX5-Ether.</translation>
    </message>
    <message>
        <source>
登録済み: %1 行</source>
        <translation>
Rows registered: %1</translation>
    </message>
    <message>
        <source>（KZN:off を送信しました）</source>
        <translation> (KZN:off was sent)</translation>
    </message>
    <message>
        <source>確認</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>学習情報を Q-MX5-Ether に登録します。</source>
        <translation>The learned codes will be registered to Q-MX5-Ether.</translation>
    </message>
    <message>
        <source>準備ができましたら、「登録実行」ボタンをクリックして下さい。</source>
        <translation>When you are ready, click the &quot;Register&quot; button.</translation>
    </message>
</context>
<context>
    <name>qmx::WavePanel</name>
    <message>
        <source>リモコン波形の保存</source>
        <translation>Save the Remote-Control Waveform</translation>
    </message>
    <message>
        <source>波形データファイル (.Wdt) が波形イメージと同じ名前になります。別の名前で保存して下さい。
</source>
        <translation>The waveform data file (.Wdt) would get the same name as the waveform image. Please save under another name.
</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>波形イメージを保存できませんでした。
</source>
        <translation>The waveform image could not be saved.
</translation>
    </message>
    <message>
        <source>波形データファイルを保存できませんでした。
</source>
        <translation>The waveform data file could not be saved.
</translation>
    </message>
    <message>
        <source>印刷を開始できませんでした。</source>
        <translation>Printing could not be started.</translation>
    </message>
    <message>
        <source>印刷できませんでした。</source>
        <translation>Printing failed.</translation>
    </message>
</context>
<context>
    <name>qmx::setupmenu::TfrmMain</name>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>本アプリケーションのインストールを実行します。  既にインストールされている場合は、コントロールパネルからプログラムのアンインストールを実行して下さい。</source>
        <translation>Installs this application.  If it is already installed, uninstall the program from the Control Panel first.</translation>
    </message>
    <message>
        <source>本アプリケーションのドキュメントファイル（PDF）が収納されているフォルダーを表示します。</source>
        <translation>Opens the folder with this application&apos;s documents (PDF).</translation>
    </message>
</context>
</TS>
