<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>PaperState</name>
    <message>
        <source>等待识别</source>
        <translation>Waiting for recognition</translation>
    </message>
    <message>
        <source>识别成功</source>
        <translation>Recognised</translation>
    </message>
    <message>
        <source>人工已确定</source>
        <translation>Confirmed by operator</translation>
    </message>
    <message>
        <source>正面图像不存在</source>
        <translation>Front image missing</translation>
    </message>
    <message>
        <source>反面图像不存在</source>
        <translation>Back image missing</translation>
    </message>
    <message>
        <source>识别试卷二维码异常</source>
        <translation>Sheet code unreadable</translation>
    </message>
    <message>
        <source>获取试卷模板失败</source>
        <translation>Could not get the sheet template</translation>
    </message>
    <message>
        <source>平台无JSON数据</source>
        <translation>No template data on the platform</translation>
    </message>
    <message>
        <source>准考证有异常</source>
        <translation>Admission number problem</translation>
    </message>
    <message>
        <source>获取考试项目科目ID失败</source>
        <translation>Could not get the exam and subject</translation>
    </message>
    <message>
        <source>在数据库没有找到图像ID</source>
        <translation>Image ID not found in the database</translation>
    </message>
    <message>
        <source>在数据库没有找到扫描批次ID</source>
        <translation>Scan batch ID not found in the database</translation>
    </message>
    <message>
        <source>答案*号数量过多，需人工确定</source>
        <translation>Too many unread answers (*), check by hand</translation>
    </message>
    <message>
        <source>反面图像</source>
        <translation>Back image</translation>
    </message>
    <message>
        <source>下载试卷匹配图像失败</source>
        <translation>Could not download the sheet matching image</translation>
    </message>
    <message>
        <source>本地试卷匹配图像不存在</source>
        <translation>Local sheet matching image missing</translation>
    </message>
    <message>
        <source>存在可疑填涂，需人工确定</source>
        <translation>Doubtful marks, check by hand</translation>
    </message>
    <message>
        <source>识别流程发生异常</source>
        <translation>Recognition failed</translation>
    </message>
    <message>
        <source>等待上传</source>
        <translation>Waiting for upload</translation>
    </message>
    <message>
        <source>上传成功</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>准考证号更新成功</source>
        <translation>Admission number updated</translation>
    </message>
    <message>
        <source>撤销成功</source>
        <translation>Withdrawn</translation>
    </message>
    <message>
        <source>正面图像丢失</source>
        <translation>Front image lost</translation>
    </message>
    <message>
        <source>反面图像丢失</source>
        <translation>Back image lost</translation>
    </message>
    <message>
        <source>获取上传试卷路径失败</source>
        <translation>Could not get the upload path</translation>
    </message>
    <message>
        <source>正面图像上传失败</source>
        <translation>Front image upload failed</translation>
    </message>
    <message>
        <source>反面图像上传失败</source>
        <translation>Back image upload failed</translation>
    </message>
    <message>
        <source>在数据集没有找到图像ID</source>
        <translation>Image ID not found in the data set</translation>
    </message>
    <message>
        <source>上传成绩参数异常</source>
        <translation>Invalid score data for upload</translation>
    </message>
    <message>
        <source>上传流程发生异常</source>
        <translation>Upload failed</translation>
    </message>
    <message>
        <source>可疑试卷,识别匹配度%1&lt;阈值%2</source>
        <translation>Doubtful sheet, match %1 &lt; threshold %2</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>准考证号不在考生名单中</source>
        <translation>Admission number not in the roster</translation>
    </message>
    <message>
        <source>试卷 %1 的准考证号 %2 不在考生名单中，由平台决定是否接受</source>
        <translation>The admission number %2 of sheet %1 is not in the roster; the platform decides whether to accept it</translation>
    </message>
    <message>
        <source>%1已恢复连接，等待中的试卷继续上传</source>
        <translation>%1 answers again; the waiting sheets go on uploading</translation>
    </message>
    <message>
        <source>%1无法连接：%2。试卷留在本机，恢复后可一键重试</source>
        <translation>%1 cannot be reached: %2. The sheets stay on this computer; retry them once it is back</translation>
    </message>
    <message>
        <source>平台</source>
        <translation>The platform</translation>
    </message>
    <message>
        <source>对象存储</source>
        <translation>The object store</translation>
    </message>
    <message>
        <source>没有应答</source>
        <translation>no answer</translation>
    </message>
</context>
<context>
    <name>TfrmLogin</name>
    <message>
        <source>登入异常!</source>
        <translation>Sign-in failed!</translation>
    </message>
    <message>
        <source>登入异常：</source>
        <translation>Sign-in failed: </translation>
    </message>
</context>
<context>
    <name>tallisk::TTicketLayout</name>
    <message>
        <source>%1%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>缺少数值 &quot;%1&quot;</source>
        <translation>the number &quot;%1&quot; is missing</translation>
    </message>
    <message>
        <source>缺少对象 &quot;%1&quot;</source>
        <translation>the object &quot;%1&quot; is missing</translation>
    </message>
    <message>
        <source>的宽度和高度须大于 0</source>
        <translation>width and height must be above 0</translation>
    </message>
    <message>
        <source>超出标签的边距</source>
        <translation>lies beyond the label&apos;s margins</translation>
    </message>
    <message>
        <source>的对齐方式须为 left、center 或 right</source>
        <translation>align must be left, center or right</translation>
    </message>
    <message>
        <source>须为对象</source>
        <translation>must be an object</translation>
    </message>
    <message>
        <source>缺少文字 &quot;text&quot;</source>
        <translation>the text &quot;text&quot; is missing</translation>
    </message>
    <message>
        <source>含未知的占位符 {%1}</source>
        <translation>holds an unknown placeholder {%1}</translation>
    </message>
    <message>
        <source>%1的字体</source>
        <translation>%1, font</translation>
    </message>
    <message>
        <source>的字号须大于 0</source>
        <translation>font size must be above 0</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>label</translation>
    </message>
    <message>
        <source>边距</source>
        <translation>margins</translation>
    </message>
    <message>
        <source>边距须不小于 0 且小于标签</source>
        <translation>margins must be 0 or more and smaller than the label</translation>
    </message>
    <message>
        <source>&quot;fields&quot; 须为数组</source>
        <translation>&quot;fields&quot; must be an array</translation>
    </message>
    <message>
        <source>第 %1 个字段</source>
        <translation>field %1</translation>
    </message>
    <message>
        <source>条码</source>
        <translation>barcode</translation>
    </message>
    <message>
        <source>准考证制作文件 %1 有误：%2</source>
        <translation>The admission ticket layout %1 is faulty: %2</translation>
    </message>
    <message>
        <source>不是有效的 JSON（第 %1 个字符：%2）</source>
        <translation>not valid JSON (character %1: %2)</translation>
    </message>
    <message>
        <source>顶层须为对象</source>
        <translation>its top level must be an object</translation>
    </message>
    <message>
        <source>准考证制作文件丢失！</source>
        <translation>The admission ticket layout is missing! </translation>
    </message>
    <message>
        <source>准考证制作文件 %1 无法读取：%2</source>
        <translation>The admission ticket layout %1 cannot be read: %2</translation>
    </message>
</context>
<context>
    <name>tallisk::TTicketPainter</name>
    <message>
        <source>无法在打印设备上绘制</source>
        <translation>Cannot paint on the printing device</translation>
    </message>
    <message>
        <source>无法开始新的一页</source>
        <translation>Cannot start a new page</translation>
    </message>
    <message>
        <source>打印设备未能完成</source>
        <translation>The printing device did not finish</translation>
    </message>
    <message>
        <source>条码过密（%1 mm 一个模块）</source>
        <translation>bars too dense (%1 mm a module)</translation>
    </message>
    <message>
        <source>没有要打印的学生</source>
        <translation>No students to print</translation>
    </message>
    <message>
        <source>打印设备不接受标签的纸张大小</source>
        <translation>The printing device does not take the label&apos;s paper size</translation>
    </message>
    <message>
        <source>无法写入 %1：%2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>tallisk::TfrmScannerSetup</name>
    <message>
        <source>扫描仪设置 - </source>
        <translation>Scanner settings - </translation>
    </message>
    <message>
        <source>常规</source>
        <translation>General</translation>
    </message>
    <message>
        <source>此扫描仪没有可设置的项目。</source>
        <translation>This scanner has no settings.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>答题卡的印刷颜色：扫描仪滤除这种颜色，图像中只留下填涂</source>
        <translation>The colour the answer sheets are printed in: the scanner leaves it out, so only the marks stay in the image</translation>
    </message>
    <message>
        <source>滤除颜色：</source>
        <translation>Dropout colour:</translation>
    </message>
    <message>
        <source>不滤除</source>
        <translation>None</translation>
    </message>
    <message>
        <source>扫描仪默认</source>
        <translation>Scanner default</translation>
    </message>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
</context>
<context>
    <name>tallisk::TfrmSelectScanner</name>
    <message>
        <source>选择扫描仪</source>
        <translation>Select scanner</translation>
    </message>
    <message>
        <source>厂商</source>
        <translation>Vendor</translation>
    </message>
    <message>
        <source>型号</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>设备名</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>未找到扫描仪。请检查扫描仪是否已接通电源并连接到本机，然后点“刷新”。</source>
        <translation>No scanner found. Check that the scanner is switched on and connected to this computer, then click &quot;Refresh&quot;.</translation>
    </message>
    <message>
        <source>找到 %1 台扫描仪。</source>
        <translation>%1 scanner(s) found.</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TAnswerGrid</name>
    <message>
        <source>可填：%1 或 *</source>
        <translation>Allowed: %1 or *</translation>
    </message>
    <message>
        <source>题号</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>答案</source>
        <translation>Answer</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TApplication</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TDoubtCrop</name>
    <message>
        <source>准考证号第%1位</source>
        <translation>Admission digit %1</translation>
    </message>
    <message>
        <source>第%1题</source>
        <translation>Question %1</translation>
    </message>
    <message>
        <source>机读：%1</source>
        <translation>Read: %1</translation>
    </message>
    <message>
        <source>未涂</source>
        <translation>none</translation>
    </message>
    <message>
        <source>没有测量值</source>
        <translation>Not measured</translation>
    </message>
    <message>
        <source>读为已涂</source>
        <translation>read as marked</translation>
    </message>
    <message>
        <source>读为未涂</source>
        <translation>read as blank</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TDoubtStrip</name>
    <message>
        <source>可疑填涂的题：F3 下一题，Shift+F3 上一题；点击可转到该题。
选项下的数值是识别测得的填涂深浅：0 为同一选项空白，1 为本卷学生的正常填涂；红框和 ✔ 是机器读为已涂的选项。</source>
        <translation>Doubtful marks: F3 next, Shift+F3 previous; click one to go to it.
The number under an option is how dark it was measured: 0 the same option blank, 1 this student&apos;s ordinary mark; a red box and ✔ show what the machine read as marked.</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TGridView</name>
    <message>
        <source>无数据</source>
        <translation>No data</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TImageView</name>
    <message>
        <source>没有可保存的图像文件</source>
        <translation>No image file to save</translation>
    </message>
    <message>
        <source>无法保存图像 %1：%2</source>
        <translation>Cannot save image %1: %2</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TMissingWebLogin</name>
    <message>
        <source>此版本的程序未包含 Web 登录组件（Qt WebEngine），无法进行 Web 登录。请安装包含 Web 登录组件的版本。</source>
        <translation>This build has no web sign-in component (Qt WebEngine), so web sign-in is not possible. Please install a build that includes it.</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TOperatorDialogs</name>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TPasswordKeyring</name>
    <message>
        <source>没有可用的桌面密钥环（Secret Service）</source>
        <translation>No desktop keyring (Secret Service) is available</translation>
    </message>
    <message>
        <source>桌面密钥环拒绝访问（可能尚未解锁）</source>
        <translation>The desktop keyring refused access (it may still be locked)</translation>
    </message>
    <message>
        <source>无法使用桌面密钥环：%1</source>
        <translation>Cannot use the desktop keyring: %1</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TRecordsPage</name>
    <message>
        <source>扫描批次</source>
        <translation>Scan batches</translation>
    </message>
    <message>
        <source>批次试卷</source>
        <translation>Batch sheets</translation>
    </message>
    <message>
        <source>试卷详情</source>
        <translation>Sheet details</translation>
    </message>
    <message>
        <source>撤消当前批次</source>
        <translation>Withdraw batch</translation>
    </message>
    <message>
        <source>一键重试</source>
        <translation>Retry all</translation>
    </message>
    <message>
        <source>【批量】正反图像互换</source>
        <translation>[Batch] Swap front/back</translation>
    </message>
    <message>
        <source>【批量】图像旋转</source>
        <translation>[Batch] Rotate images</translation>
    </message>
    <message>
        <source>向右90度</source>
        <translation>Right 90°</translation>
    </message>
    <message>
        <source>向右180度</source>
        <translation>Right 180°</translation>
    </message>
    <message>
        <source>向左90度</source>
        <translation>Left 90°</translation>
    </message>
    <message>
        <source>正面</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>反面</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>清理扫描数据</source>
        <translation>Clean scan data</translation>
    </message>
    <message>
        <source>停止批量操作</source>
        <translation>Stop batch operation</translation>
    </message>
    <message>
        <source>识别后自动上传</source>
        <translation>Upload after recognition</translation>
    </message>
    <message>
        <source>识别模式 2</source>
        <translation>Recognition mode 2</translation>
    </message>
    <message>
        <source>识别模式 3</source>
        <translation>Recognition mode 3</translation>
    </message>
    <message>
        <source>打开选中的试卷（列表中回车或双击）</source>
        <translation>Open the chosen sheet (Enter or double-click in the list)</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TRenumberRequest</name>
    <message>
        <source>正确的准考证号不能为空！</source>
        <translation>The correct admission number cannot be empty!</translation>
    </message>
    <message>
        <source>确定更新准考证号为：</source>
        <translation>Change the admission number to: </translation>
    </message>
    <message>
        <source> ？</source>
        <translation> ?</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TScanPage</name>
    <message>
        <source>单元考试</source>
        <translation>Unit test</translation>
    </message>
    <message>
        <source>统考联考</source>
        <translation>Joint exam</translation>
    </message>
    <message>
        <source>校内考试</source>
        <translation>School exam</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>删除本地模板</source>
        <translation>Delete local template</translation>
    </message>
    <message>
        <source>删除本地模板数据，以平台为准</source>
        <translation>Delete the local template data and use the platform&apos;s</translation>
    </message>
    <message>
        <source>试卷信息</source>
        <translation>Answer sheet</translation>
    </message>
    <message>
        <source>考试项目</source>
        <translation>Exam</translation>
    </message>
    <message>
        <source>科目</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>试卷</source>
        <translation>Paper</translation>
    </message>
    <message>
        <source>总体进度：</source>
        <translation>Overall progress:</translation>
    </message>
    <message>
        <source>已扫描数量 / 扫描总数</source>
        <translation>Scanned / total to scan</translation>
    </message>
    <message>
        <source>进度详情&gt;&gt;&gt;</source>
        <translation>Progress details &gt;&gt;&gt;</translation>
    </message>
    <message>
        <source>识别后自动上传</source>
        <translation>Upload after recognition</translation>
    </message>
    <message>
        <source>支持混合扫描</source>
        <translation>Allow mixed scanning</translation>
    </message>
    <message>
        <source>累计扫描张数</source>
        <translation>Count sheets across scans</translation>
    </message>
    <message>
        <source>识别模式 2</source>
        <translation>Recognition mode 2</translation>
    </message>
    <message>
        <source>识别模式 3</source>
        <translation>Recognition mode 3</translation>
    </message>
    <message>
        <source>已扫描</source>
        <translation>Scanned</translation>
    </message>
    <message>
        <source>识别异常</source>
        <translation>Recognition errors</translation>
    </message>
    <message>
        <source>上传异常</source>
        <translation>Upload errors</translation>
    </message>
    <message>
        <source>扫描张数</source>
        <translation>Sheets scanned</translation>
    </message>
    <message>
        <source>待识别张数</source>
        <translation>Sheets waiting for recognition</translation>
    </message>
    <message>
        <source>待上传张数</source>
        <translation>Sheets waiting for upload</translation>
    </message>
    <message>
        <source>图像文件夹</source>
        <translation>Image folder</translation>
    </message>
    <message>
        <source>开始扫描...</source>
        <translation>Start scan...</translation>
    </message>
    <message>
        <source>停止扫描</source>
        <translation>Stop scan</translation>
    </message>
    <message>
        <source>设置扫描属性...</source>
        <translation>Scan settings...</translation>
    </message>
    <message>
        <source>扫描设置</source>
        <translation>Scan setup</translation>
    </message>
    <message>
        <source>考试类型</source>
        <translation>Exam type</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>异常试卷</source>
        <translation>Sheets with problems</translation>
    </message>
    <message>
        <source>试卷详情</source>
        <translation>Sheet details</translation>
    </message>
    <message>
        <source>打开正面图像</source>
        <translation>Open front image</translation>
    </message>
    <message>
        <source>打开反面图像</source>
        <translation>Open back image</translation>
    </message>
    <message>
        <source>自动刷新</source>
        <translation>Auto refresh</translation>
    </message>
    <message>
        <source>打开选中的试卷（列表中回车或双击）</source>
        <translation>Open the chosen sheet (Enter or double-click in the list)</translation>
    </message>
    <message>
        <source>最新扫描的试卷正面；双击打开</source>
        <translation>The fronts of the newest sheets; double-click to open</translation>
    </message>
    <message>
        <source>已扫描试卷</source>
        <translation>Scanned sheets</translation>
    </message>
    <message>
        <source>请选择考试项目</source>
        <translation>Choose an exam</translation>
    </message>
    <message>
        <source>请选择科目</source>
        <translation>Choose a subject</translation>
    </message>
    <message>
        <source>请选择试卷</source>
        <translation>Choose a paper</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TScannerPage</name>
    <message>
        <source>连接扫描仪...</source>
        <translation>Connect scanner...</translation>
    </message>
    <message>
        <source>设置扫描属性...</source>
        <translation>Scan settings...</translation>
    </message>
    <message>
        <source>重新连接扫描仪...</source>
        <translation>Reconnect scanner...</translation>
    </message>
    <message>
        <source>自动修正扫描仪设置</source>
        <translation>Correct scanner settings automatically</translation>
    </message>
    <message>
        <source>修正内容包括：图像格式jpg, 双面扫描, 分辨率200dpi</source>
        <translation>Corrects: JPEG images, duplex scanning, 200 dpi</translation>
    </message>
    <message>
        <source>扫描仪</source>
        <translation>Scanner</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TSettingsPage</name>
    <message>
        <source>默认</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>随操作系统</source>
        <translation>Follow the system</translation>
    </message>
    <message>
        <source>查看日志</source>
        <translation>View log</translation>
    </message>
    <message>
        <source>学生信息</source>
        <translation>Students</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>System</translation>
    </message>
    <message>
        <source>最大识别任务数（1~5）：</source>
        <translation type="vanished">Recognition workers (1-5):</translation>
    </message>
    <message>
        <source>最大上传任务数（1~5）：</source>
        <translation type="vanished">Upload workers (1-5):</translation>
    </message>
    <message>
        <source>界面皮肤</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>不拦截</source>
        <translation>Do not hold</translation>
    </message>
    <message>
        <source>可疑填涂的试卷需人工确定</source>
        <translation>Hold sheets with doubtful marks for checking</translation>
    </message>
    <message>
        <source>填涂深浅介于清晰填涂与空白之间（如擦除未净、轻涂）的试卷不自动上传，留待人工确定</source>
        <translation>Sheets with marks between a clear mark and a blank (half-erased or faint) are not uploaded automatically but held for the operator</translation>
    </message>
    <message>
        <source>矫正图像</source>
        <translation>Straighten images</translation>
    </message>
    <message>
        <source>扫描拦截参数</source>
        <translation>Holding sheets</translation>
    </message>
    <message>
        <source>试卷匹配度阈值（默认4）：</source>
        <translation>Sheet match threshold (default 4):</translation>
    </message>
    <message>
        <source>试卷由一个识别任务依次识别</source>
        <translation>One recognition worker reads the sheets one after another</translation>
    </message>
    <message>
        <source>0：本机不上传</source>
        <translation>0: this workstation uploads nothing</translation>
    </message>
    <message>
        <source>识别任务数（固定为1）：</source>
        <translation>Recognition workers (fixed at 1):</translation>
    </message>
    <message>
        <source>最大上传任务数（0~5）：</source>
        <translation>Upload workers (0-5):</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TSheetStrip</name>
    <message>
        <source>扫描的试卷在这里显示</source>
        <translation>Scanned sheets appear here</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TSheetStripModel</name>
    <message>
        <source>第%1张：%2</source>
        <translation>Sheet %1: %2</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TStandingBar</name>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>已识别</source>
        <translation>Recognised</translation>
    </message>
    <message>
        <source>已上传</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>待复核</source>
        <translation>Held for review</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TStoreGridModel</name>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>准考证号</source>
        <translation>Admission no.</translation>
    </message>
    <message>
        <source>学生</source>
        <translation>Student</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>客观题答案</source>
        <translation>Objective answers</translation>
    </message>
    <message>
        <source>[*]数量</source>
        <translation>[*] count</translation>
    </message>
    <message>
        <source>班级</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>试卷名称</source>
        <translation>Paper name</translation>
    </message>
    <message>
        <source>正面试卷</source>
        <translation>Front image</translation>
    </message>
    <message>
        <source>反面试卷</source>
        <translation>Back image</translation>
    </message>
    <message>
        <source>试卷ID</source>
        <translation>Paper ID</translation>
    </message>
    <message>
        <source>缺考</source>
        <translation>Absent</translation>
    </message>
    <message>
        <source>本地模板</source>
        <translation>Local template</translation>
    </message>
    <message>
        <source>批次号</source>
        <translation>Batch no.</translation>
    </message>
    <message>
        <source>扫描时间</source>
        <translation>Scanned at</translation>
    </message>
    <message>
        <source>考试类型</source>
        <translation>Exam type</translation>
    </message>
    <message>
        <source>考试项目</source>
        <translation>Exam</translation>
    </message>
    <message>
        <source>科目</source>
        <translation>Subject</translation>
    </message>
    <message>
        <source>试卷</source>
        <translation>Paper</translation>
    </message>
    <message>
        <source>扫描张数</source>
        <translation>Sheets scanned</translation>
    </message>
    <message>
        <source>识别异常</source>
        <translation>Recognition errors</translation>
    </message>
    <message>
        <source>识别正常</source>
        <translation>Recognised</translation>
    </message>
    <message>
        <source>无效上传</source>
        <translation>Failed uploads</translation>
    </message>
    <message>
        <source>有效上传</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TWebLoginFace</name>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmClearHistoryData</name>
    <message>
        <source>清理历史数据</source>
        <translation>Clean history data</translation>
    </message>
    <message>
        <source>批次号</source>
        <translation>Batch no.</translation>
    </message>
    <message>
        <source>扫描数量</source>
        <translation>Sheet count</translation>
    </message>
    <message>
        <source>识别正常</source>
        <translation>Recognised</translation>
    </message>
    <message>
        <source>有效上传</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>扫描时间</source>
        <translation>Scanned at</translation>
    </message>
    <message>
        <source>%v / %m 个批次</source>
        <translation>%v / %m batches</translation>
    </message>
    <message>
        <source>开始清理...</source>
        <translation>Start cleaning...</translation>
    </message>
    <message>
        <source>取消清理</source>
        <translation>Cancel cleaning</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>历史数据概要</source>
        <translation>History data summary</translation>
    </message>
    <message>
        <source>清理范围：</source>
        <translation>Select:</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>全不选</source>
        <translation>Select none</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert selection</translation>
    </message>
    <message>
        <source>勾选记录数：%1</source>
        <translation>Checked: %1</translation>
    </message>
    <message>
        <source>请先勾选要清理的批次。</source>
        <translation>Check the batches to clean first.</translation>
    </message>
    <message>
        <source>确定清理勾选的批次号吗？</source>
        <translation>Clean the checked batches?</translation>
    </message>
    <message>
        <source>正在取消，当前批次清理完后停止……</source>
        <translation>Cancelling; stops after the current batch...</translation>
    </message>
    <message>
        <source>正在清理……</source>
        <translation>Cleaning...</translation>
    </message>
    <message>
        <source>正在清理：</source>
        <translation>Cleaning: </translation>
    </message>
    <message>
        <source>成功清理 %1 个批次</source>
        <translation>%1 batch(es) cleaned</translation>
    </message>
    <message>
        <source>已取消，</source>
        <translation>Cancelled, </translation>
    </message>
    <message>
        <source>清理失败：</source>
        <translation>Cleaning failed: </translation>
    </message>
    <message>
        <source>以下批次还有待识别或待上传的试卷，未清理：</source>
        <translation>These batches still have sheets waiting for recognition or upload and were not cleaned: </translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>批次%1清理失败：%2</source>
        <translation>Batch %1 could not be cleaned: %2</translation>
    </message>
    <message>
        <source>未上传</source>
        <translation>Not uploaded</translation>
    </message>
    <message>
        <source>待审核 %1 张，等待识别或上传 %2 张，失败 %3 张</source>
        <translation>%1 held for review, %2 waiting for recognition or upload, %3 failed</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>1. 保存图片的磁盘可用空间 (%1) </source>
        <translation>1. Free space on the image disk (%1) </translation>
    </message>
    <message>
        <source>1. 保存图片的磁盘（%1）可用空间 (%2) </source>
        <translation>1. Free space on the image disk (%1) (%2) </translation>
    </message>
    <message>
        <source>,小于2GB </source>
        <translation>, less than 2 GB </translation>
    </message>
    <message>
        <source>2. 已扫描张数 (%1 张) </source>
        <translation>2. Sheets scanned (%1) </translation>
    </message>
    <message>
        <source>,大于5万张 </source>
        <translation>, more than 50,000 </translation>
    </message>
    <message>
        <source>勾选的批次中有 %1 个批次还有未上传的试卷：
待审核 %2 张，等待识别或上传 %3 张，识别或上传失败 %4 张。
删除后这些试卷无法再审核或上传。

批次：%5</source>
        <translation>%1 of the checked batches still hold sheets not uploaded:
%2 held for review, %3 waiting for recognition or upload, %4 failed recognition or upload.
Once deleted, these sheets can no longer be reviewed or uploaded.

Batches: %5</translation>
    </message>
    <message>
        <source>保留这些批次，只清理其余批次</source>
        <translation>Keep these batches, clean only the others</translation>
    </message>
    <message>
        <source>连同未上传的试卷一起删除</source>
        <translation>Delete them with their sheets not uploaded</translation>
    </message>
    <message>
        <source>，保留 %1 个有未上传试卷的批次</source>
        <translation>, %1 batches with sheets not uploaded kept</translation>
    </message>
    <message>
        <source>以下批次还有未上传的试卷（待审核、等待中或失败），已保留：</source>
        <translation>These batches still hold sheets not uploaded (held for review, waiting or failed) and were kept: </translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmLogin</name>
    <message>
        <source>正在连接桌面密钥环……</source>
        <translation>Connecting to the desktop keyring...</translation>
    </message>
    <message>
        <source>登录成功后将密码保存在桌面密钥环中</source>
        <translation>Save the password in the desktop keyring after signing in</translation>
    </message>
    <message>
        <source>无法记住密码：密码只保存在桌面密钥环中。</source>
        <translation>Cannot remember the password: it is kept only in the desktop keyring.</translation>
    </message>
    <message>
        <source>答题卡扫描客户端</source>
        <translation>Answer Sheet Scanning Client</translation>
    </message>
    <message>
        <source>系统登录</source>
        <translation>System sign-in</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember password</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密  码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>登录失败！错误原因：用户名不能为空。</source>
        <translation>Sign-in failed: the user name is empty.</translation>
    </message>
    <message>
        <source>登录失败！错误原因：密码不能为空。</source>
        <translation>Sign-in failed: the password is empty.</translation>
    </message>
    <message>
        <source>登录失败！错误原因：网络异常</source>
        <translation>Sign-in failed: network error</translation>
    </message>
    <message>
        <source>登录成功</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>正在登录，请稍候……</source>
        <translation>Signing in, please wait...</translation>
    </message>
    <message>
        <source>登录失败！错误原因：</source>
        <translation>Sign-in failed: </translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmMain</name>
    <message>
        <source>时间同步失败，请手动调整本地时间为: </source>
        <translation>Clock synchronisation failed. Please set the local time to: </translation>
    </message>
    <message>
        <source>Vantrow扫描客户端</source>
        <translation>Vantrow Scanning Client</translation>
    </message>
    <message>
        <source>扫描客户端</source>
        <translation>Scanning Client</translation>
    </message>
    <message>
        <source>图像文件不存在：</source>
        <translation>Image file not found: </translation>
    </message>
    <message>
        <source>工具栏</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>扫描仪</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>配置扫描仪</source>
        <translation>Set up the scanner</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>设置系统参数</source>
        <translation>Set system parameters</translation>
    </message>
    <message>
        <source>扫描记录</source>
        <translation>Scan records</translation>
    </message>
    <message>
        <source>显示已扫描数据</source>
        <translation>Show scanned data</translation>
    </message>
    <message>
        <source>扫描试卷</source>
        <translation>Scan sheets</translation>
    </message>
    <message>
        <source>开始扫描试卷</source>
        <translation>Start scanning sheets</translation>
    </message>
    <message>
        <source>待识别：0</source>
        <translation>To recognise: 0</translation>
    </message>
    <message>
        <source>待上传：0</source>
        <translation>To upload: 0</translation>
    </message>
    <message>
        <source>创建数据模块....</source>
        <translation>Opening the local database....</translation>
    </message>
    <message>
        <source>本地数据库文件已损坏：%1
该文件保持原样，未做任何改动。请从备份恢复该文件，或将其移走后重新启动程序以新建数据库。</source>
        <translation>The local database file is damaged: %1
The file has been left unchanged. Restore it from a backup, or move it away and restart the program to create a new database.</translation>
    </message>
    <message>
        <source>是否清除历史数据....</source>
        <translation>Checking history data....</translation>
    </message>
    <message>
        <source>升级本地数据,可能需要几分钟....</source>
        <translation>Upgrading local data, this may take a few minutes....</translation>
    </message>
    <message>
        <source>同步基础数据....</source>
        <translation>Synchronising base data....</translation>
    </message>
    <message>
        <source>设置扫描仪....</source>
        <translation>Setting up the scanner....</translation>
    </message>
    <message>
        <source>同步系统资源数据....</source>
        <translation>Loading settings....</translation>
    </message>
    <message>
        <source>创建工作线程....</source>
        <translation>Starting workers....</translation>
    </message>
    <message>
        <source>时间同步....</source>
        <translation>Synchronising the clock....</translation>
    </message>
    <message>
        <source>创建相关文件夹....</source>
        <translation>Creating folders....</translation>
    </message>
    <message>
        <source>加载本地模板数据....</source>
        <translation>Loading local templates....</translation>
    </message>
    <message>
        <source>恢复任务....</source>
        <translation>Restoring tasks....</translation>
    </message>
    <message>
        <source>加载本地模板JSON完成，共【%1】笔！</source>
        <translation>Local templates loaded: %1.</translation>
    </message>
    <message>
        <source>加载本地模板JSON完成</source>
        <translation>Local templates loaded</translation>
    </message>
    <message>
        <source>正在扫描，请先停止扫描再退出系统。</source>
        <translation>A scan is running. Stop the scan before exiting.</translation>
    </message>
    <message>
        <source>确认退出系统吗？<byte value="xd"/>
</source>
        <translation type="vanished">Exit the program?<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>待识别：%1 </source>
        <translation type="vanished">To recognise: %1 </translation>
    </message>
    <message>
        <source>待上传：%1 </source>
        <translation type="vanished">To upload: %1 </translation>
    </message>
    <message>
        <source>停止工作任务....</source>
        <translation>Stopping workers....</translation>
    </message>
    <message>
        <source>保存用户个人参数....</source>
        <translation>Saving user settings....</translation>
    </message>
    <message>
        <source>释放扫描仪....</source>
        <translation>Releasing the scanner....</translation>
    </message>
    <message>
        <source>销毁数据模块....</source>
        <translation>Closing the local database....</translation>
    </message>
    <message>
        <source>压缩本地数据库....</source>
        <translation>Compacting the local database....</translation>
    </message>
    <message>
        <source>保存任务....</source>
        <translation>Saving tasks....</translation>
    </message>
    <message>
        <source>待识别：%1</source>
        <translation>To recognise: %1</translation>
    </message>
    <message>
        <source>待上传：%1</source>
        <translation>To upload: %1</translation>
    </message>
    <message>
        <source>扫描仪：</source>
        <translation>Scanner: </translation>
    </message>
    <message>
        <source>当前扫描仪：</source>
        <translation>Current scanner: </translation>
    </message>
    <message>
        <source>扫描仪连接不正常</source>
        <translation>Scanner not connected properly</translation>
    </message>
    <message>
        <source>没有连接扫描仪</source>
        <translation>No scanner connected</translation>
    </message>
    <message>
        <source>重新连接扫描仪...<byte value="xd"/>
如果失败，请重新启动扫描仪，再尝试</source>
        <translation>Reconnecting the scanner...<byte value="xd"/>
If this fails, restart the scanner and try again</translation>
    </message>
    <message>
        <source>试卷信息【失效】</source>
        <translation>Answer sheet [expired]</translation>
    </message>
    <message>
        <source>试卷信息</source>
        <translation>Answer sheet</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>确定删除【%1】的本地模板数据吗？</source>
        <translation>Delete the local template data of [%1]?</translation>
    </message>
    <message>
        <source>删除成功！</source>
        <translation>Deleted.</translation>
    </message>
    <message>
        <source>获取试卷模板....</source>
        <translation>Getting the sheet template....</translation>
    </message>
    <message>
        <source>获取上传路径失败，请重试！</source>
        <translation>Could not get the upload path. Please try again.</translation>
    </message>
    <message>
        <source>创建文件夹失败:</source>
        <translation>Could not create the folder: </translation>
    </message>
    <message>
        <source>生成扫描批次到数据库失败，操作中止!</source>
        <translation>Could not store the scan batch; stopped.</translation>
    </message>
    <message>
        <source>没有找到新生成扫描批次号，操作中止!</source>
        <translation>The new scan batch was not found; stopped.</translation>
    </message>
    <message>
        <source>正在扫描中....</source>
        <translation>Scanning....</translation>
    </message>
    <message>
        <source>扫描仪无法开始扫描</source>
        <translation>The scanner cannot start scanning</translation>
    </message>
    <message>
        <source>正在停止扫描....</source>
        <translation>Stopping the scan....</translation>
    </message>
    <message>
        <source>扫描已停止</source>
        <translation>Scan stopped</translation>
    </message>
    <message>
        <source>没有找到当前扫描批次 %1，扫描已停止</source>
        <translation>Scan batch %1 not found; the scan has stopped</translation>
    </message>
    <message>
        <source>以下页面没有配对的正反面，未生成试卷记录：
</source>
        <translation>These pages have no matching front or back; no sheet records were made:
</translation>
    </message>
    <message>
        <source>扫描页面未配对</source>
        <translation>Unpaired pages</translation>
    </message>
    <message>
        <source>没有找到当前扫描批次，扫描已停止，请重新开始扫描！</source>
        <translation>The current scan batch was not found and the scan has stopped. Please start the scan again.</translation>
    </message>
    <message>
        <source>扫描仪异常</source>
        <translation>Scanner problem</translation>
    </message>
    <message>
        <source>数目:%1</source>
        <translation>Count: %1</translation>
    </message>
    <message>
        <source>数目:%1    扫描张数:%2  识别异常:%3  识别正常:%4  无效上传:%5  有效上传:%6</source>
        <translation>Count: %1    Scanned: %2  Recognition errors: %3  Recognised: %4  Failed uploads: %5  Uploaded: %6</translation>
    </message>
    <message>
        <source>确定撤销当前批次中上传过的所有成绩吗？</source>
        <translation>Withdraw all uploaded scores of this batch?</translation>
    </message>
    <message>
        <source>正在生成撤消任务....</source>
        <translation>Creating withdrawal tasks....</translation>
    </message>
    <message>
        <source>确定一键重试吗?</source>
        <translation>Retry all unfinished sheets?</translation>
    </message>
    <message>
        <source>正在生成重试任务....</source>
        <translation>Creating retry tasks....</translation>
    </message>
    <message>
        <source>待识别增加 %1 张试卷， 待上传增加 %2 张试卷</source>
        <translation>%1 sheet(s) added for recognition, %2 sheet(s) added for upload</translation>
    </message>
    <message>
        <source>确定需要正反图像互换吗?</source>
        <translation>Swap the front and back images?</translation>
    </message>
    <message>
        <source>正在互换第 %1 张试卷</source>
        <translation>Swapping sheet %1</translation>
    </message>
    <message>
        <source>正反面互换时发生错误:</source>
        <translation>Error while swapping front and back: </translation>
    </message>
    <message>
        <source>请选择正面或反面进行旋转</source>
        <translation>Choose front or back to rotate</translation>
    </message>
    <message>
        <source>确定需要正反图像旋转吗?</source>
        <translation>Rotate the images?</translation>
    </message>
    <message>
        <source>正在旋转第 %1 张试卷</source>
        <translation>Rotating sheet %1</translation>
    </message>
    <message>
        <source>图像旋转时发生错误:</source>
        <translation>Error while rotating images: </translation>
    </message>
    <message>
        <source>无法旋转 </source>
        <translation>Cannot rotate </translation>
    </message>
    <message>
        <source>界面语言将在重新启动程序后生效。</source>
        <translation>The language changes when the program is restarted.</translation>
    </message>
    <message>
        <source>无法打开日志文件：</source>
        <translation>Cannot open the log file: </translation>
    </message>
    <message>
        <source>是否清空全部识别任务?</source>
        <translation>Clear all recognition tasks?</translation>
    </message>
    <message>
        <source>是否清空全部上传任务?</source>
        <translation>Clear all upload tasks?</translation>
    </message>
    <message>
        <source>【待重扫试卷】%1/%2/%3/%4</source>
        <translation>[To rescan] %1/%2/%3/%4</translation>
    </message>
    <message>
        <source>有异常:</source>
        <translation> has a problem: </translation>
    </message>
    <message>
        <source>消息【%1】</source>
        <translation>Messages [%1]</translation>
    </message>
    <message>
        <source>【%1 盘】磁盘空间不足，请先清理历史扫描数据后再尝试！</source>
        <translation>Drive [%1] is low on space. Clean old scan data first, then try again.</translation>
    </message>
    <message>
        <source>配置文件损坏</source>
        <translation>Settings file damaged</translation>
    </message>
    <message>
        <source>可疑填涂的试卷需人工确定：是</source>
        <translation>Sheets with doubtful marks need confirming: yes</translation>
    </message>
    <message>
        <source>可疑填涂的试卷需人工确定：否</source>
        <translation>Sheets with doubtful marks need confirming: no</translation>
    </message>
    <message>
        <source>请先在列表中选择一张试卷。</source>
        <translation>Choose a sheet in the list first.</translation>
    </message>
    <message>
        <source>这张试卷已不在本地数据中（可能已被清理），列表已重新读取。</source>
        <translation>This sheet is no longer in the local data (it may have been cleaned up); the list has been read again.</translation>
    </message>
    <message>
        <source>请先在列表中选择一个批次。</source>
        <translation>Choose a batch in the list first.</translation>
    </message>
    <message>
        <source>
另有 %1 张试卷待审核，保持待审核，请用“试卷详情”处理。</source>
        <translation>
%1 more sheets are held for review and stay held; open them with &quot;Sheet details&quot;.</translation>
    </message>
    <message>
        <source>重新上传失败的试卷（%1 张）</source>
        <translation>Upload the failed uploads again (%1)</translation>
    </message>
    <message>
        <source>重新识别失败的试卷（%1 张）</source>
        <translation>Recognise the failed sheets again (%1)</translation>
    </message>
    <message>
        <source>两者都重试（%1 张）</source>
        <translation>Retry both (%1)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定一键重试吗?
上传失败 %1 张，识别失败 %2 张。</source>
        <translation>Retry this batch?
%1 uploads failed, %2 recognitions failed.</translation>
    </message>
    <message>
        <source>已保存（%1）：%2</source>
        <translation>Saved (%1): %2</translation>
    </message>
    <message>
        <source>试卷匹配度阈值 %1</source>
        <translation>sheet matching threshold %1</translation>
    </message>
    <message>
        <source>上传任务数 %1</source>
        <translation>upload workers %1</translation>
    </message>
    <message>
        <source>界面皮肤 %1</source>
        <translation>interface skin %1</translation>
    </message>
    <message>
        <source>确认退出系统吗？</source>
        <translation>Exit the system?</translation>
    </message>
    <message>
        <source>尚未上传的试卷：待审核 %1 张，等待识别或上传 %2 张，失败 %3 张。退出后保留，下次启动继续。</source>
        <translation>Sheets not uploaded yet: %1 held for review, %2 waiting for recognition or upload, %3 failed. They are kept and continue at the next start.</translation>
    </message>
    <message>
        <source>【%1】</source>
        <translation>[%1]</translation>
    </message>
    <message>
        <source>没有应答</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>平台无法连接：%1。试卷留在本机，恢复后可一键重试</source>
        <translation>The platform cannot be reached: %1. The sheets stay on this computer; once it is back, &quot;Retry all&quot; sends them.</translation>
    </message>
    <message>
        <source>对象存储无法连接：%1。试卷留在本机，恢复后可一键重试</source>
        <translation>The object store cannot be reached: %1. The sheets stay on this computer; once it is back, &quot;Retry all&quot; sends them.</translation>
    </message>
    <message>
        <source>平台无应答</source>
        <translation>No answer from the platform</translation>
    </message>
    <message>
        <source>进度未知</source>
        <translation>Progress unknown</translation>
    </message>
    <message>
        <source>平台没有应答，扫描总数未知</source>
        <translation>The platform did not answer: the number of sheets to scan is unknown</translation>
    </message>
    <message>
        <source>平台没有给出这份试卷的扫描总数</source>
        <translation>The platform gave no number of sheets to scan for this paper</translation>
    </message>
    <message>
        <source>已扫描数量 / 扫描总数</source>
        <translation>Scanned / total to scan</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmMakeTemplate</name>
    <message>
        <source>模板信息</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>正在重新计算位置....</source>
        <translation>Recalculating positions....</translation>
    </message>
    <message>
        <source>模板信息【X: %1  Y: %2】</source>
        <translation>Template [X: %1  Y: %2]</translation>
    </message>
    <message>
        <source>试卷ID：</source>
        <translation>Paper ID:</translation>
    </message>
    <message>
        <source>适应宽度显示</source>
        <translation>Fit width</translation>
    </message>
    <message>
        <source>适应整页显示</source>
        <translation>Fit page</translation>
    </message>
    <message>
        <source>重新计算位置</source>
        <translation>Recalculate positions</translation>
    </message>
    <message>
        <source>【提示】移动红色框到正确的定位点,调整后适用于同类试卷</source>
        <translation>Tip: move the red boxes onto the anchors; the change applies to all sheets of this paper</translation>
    </message>
    <message>
        <source>【提醒】尽量选择清晰且不歪斜的试卷</source>
        <translation>Note: choose a clear sheet that is not skewed</translation>
    </message>
    <message>
        <source>图像</source>
        <translation>Image</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>原位置</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>调整后</source>
        <translation>Adjusted</translation>
    </message>
    <message>
        <source>Ctrl+↑/↓：上一个/下一个定位点；方向键：移动红色框（Shift：每次10像素）</source>
        <translation>Ctrl+Up/Down: previous/next anchor; arrow keys: move the red box (Shift: 10 pixels)</translation>
    </message>
    <message>
        <source>正面</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>反面</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>图像无法读取：</source>
        <translation>Cannot read the image: </translation>
    </message>
    <message>
        <source>试卷ID有变动！</source>
        <translation>The paper ID has changed!</translation>
    </message>
    <message>
        <source> 原ID：</source>
        <translation> Former ID: </translation>
    </message>
    <message>
        <source>试卷ID为空，获取模板数据失败！</source>
        <translation>The paper ID is empty; could not get the template.</translation>
    </message>
    <message>
        <source>获取模板数据失败！ </source>
        <translation>Could not get the template: </translation>
    </message>
    <message>
        <source>【正面】</source>
        <translation>[Front]</translation>
    </message>
    <message>
        <source>【反面】</source>
        <translation>[Back]</translation>
    </message>
    <message>
        <source>请调整定位点到正确位置</source>
        <translation>Move the anchors to their correct positions</translation>
    </message>
    <message>
        <source>试卷ID【%1】含有字母、数字、&quot;_&quot;、&quot;-&quot;以外的字符，不能作为模板文件名！</source>
        <translation>Paper ID [%1] contains characters other than letters, digits, &quot;_&quot; and &quot;-&quot;, and cannot name a template file!</translation>
    </message>
    <message>
        <source>已存在相同文件名，是否替换？</source>
        <translation>A file of this name exists. Replace it?</translation>
    </message>
    <message>
        <source>用户已取消，文件保存中止！</source>
        <translation>Cancelled; the file was not saved.</translation>
    </message>
    <message>
        <source>***** 预识别结果 *****</source>
        <translation>***** Check recognition *****</translation>
    </message>
    <message>
        <source>准考证号：</source>
        <translation>Admission no.: </translation>
    </message>
    <message>
        <source>客观题答案：</source>
        <translation>Objective answers: </translation>
    </message>
    <message>
        <source>图像不存在：</source>
        <translation>Image not found: </translation>
    </message>
    <message>
        <source>外部题卡试卷Id不能为空</source>
        <translation>The paper ID of an external answer sheet cannot be empty</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmMessages</name>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Topic</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>无消息</source>
        <translation>No messages</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>重要</source>
        <translation>Important</translation>
    </message>
    <message>
        <source>级别</source>
        <translation>Level</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmPaperInfo</name>
    <message>
        <source>按准考证号或姓名回车查找</source>
        <translation>Number or name, Enter</translation>
    </message>
    <message>
        <source>试卷详情</source>
        <translation>Sheet details</translation>
    </message>
    <message>
        <source>上一张</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>上一张待处理试卷（Ctrl+PgUp），不保存本张</source>
        <translation>Previous sheet to check (Ctrl+PgUp), without saving this one</translation>
    </message>
    <message>
        <source>下一张</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>下一张待处理试卷（Ctrl+PgDown），不保存本张</source>
        <translation>Next sheet to check (Ctrl+PgDown), without saving this one</translation>
    </message>
    <message>
        <source>确定并下一张</source>
        <translation>OK and next</translation>
    </message>
    <message>
        <source>保存本张并打开下一张待处理试卷（Ctrl+Enter）</source>
        <translation>Save this sheet and open the next one to check (Ctrl+Enter)</translation>
    </message>
    <message>
        <source>正面</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>反面</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>提交更新</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>已上传的准考证号：</source>
        <translation>Uploaded admission no.:</translation>
    </message>
    <message>
        <source>正确的准考证号：</source>
        <translation>Correct admission no.:</translation>
    </message>
    <message>
        <source>重号图像</source>
        <translation>Duplicate number</translation>
    </message>
    <message>
        <source>图像旋转</source>
        <translation>Rotate</translation>
    </message>
    <message>
        <source>不旋转</source>
        <translation>No rotation</translation>
    </message>
    <message>
        <source>向右90度</source>
        <translation>Right 90°</translation>
    </message>
    <message>
        <source>向右180度</source>
        <translation>Right 180°</translation>
    </message>
    <message>
        <source>向左90度</source>
        <translation>Left 90°</translation>
    </message>
    <message>
        <source>保存图像</source>
        <translation>Save images</translation>
    </message>
    <message>
        <source>撤销旋转</source>
        <translation>Undo rotation</translation>
    </message>
    <message>
        <source>正反两面同步旋转</source>
        <translation>Rotate both sides together</translation>
    </message>
    <message>
        <source>正反图像互换</source>
        <translation>Swap front/back</translation>
    </message>
    <message>
        <source>适应整页显示</source>
        <translation>Fit page</translation>
    </message>
    <message>
        <source>适应宽度显示</source>
        <translation>Fit width</translation>
    </message>
    <message>
        <source>重新识别</source>
        <translation>Recognise again</translation>
    </message>
    <message>
        <source>模板信息</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>按回车可以查找</source>
        <translation>Press Enter to search</translation>
    </message>
    <message>
        <source>按回车可以查找（Ctrl+N）</source>
        <translation>Press Enter to search (Ctrl+N)</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>复制准考证号</source>
        <translation>Copy admission no.</translation>
    </message>
    <message>
        <source>查看图像【已上传】</source>
        <translation>View images [uploaded]</translation>
    </message>
    <message>
        <source>修改准考证号【已上传】</source>
        <translation>Change admission no. [uploaded]</translation>
    </message>
    <message>
        <source>准考证号</source>
        <translation>Admission no.</translation>
    </message>
    <message>
        <source>姓名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>班级</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>已上传</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>原准考证号：</source>
        <translation>Read number:</translation>
    </message>
    <message>
        <source>新准考证号：</source>
        <translation>New number:</translation>
    </message>
    <message>
        <source>生成 答题序列</source>
        <translation>Fill answers</translation>
    </message>
    <message>
        <source>清空 答题序列</source>
        <translation>Clear answers</translation>
    </message>
    <message>
        <source>客观题答案</source>
        <translation>Objective answers</translation>
    </message>
    <message>
        <source>开始题号：</source>
        <translation>From question:</translation>
    </message>
    <message>
        <source>结束题号：</source>
        <translation>To question:</translation>
    </message>
    <message>
        <source>增加到上传任务中</source>
        <translation>Add to upload tasks</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确实清空答题序列？</source>
        <translation>Clear the answers?</translation>
    </message>
    <message>
        <source>图像保存成功！</source>
        <translation>Images saved.</translation>
    </message>
    <message>
        <source>正在提交中....</source>
        <translation>Submitting....</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>No</translation>
    </message>
    <message>
        <source>正在读取模板....</source>
        <translation>Reading the template....</translation>
    </message>
    <message>
        <source>正在查找学生....</source>
        <translation>Searching students....</translation>
    </message>
    <message>
        <source>正在下载重号图像....</source>
        <translation>Downloading the duplicate&apos;s images....</translation>
    </message>
    <message>
        <source>请选择已上传的学生</source>
        <translation>Choose an uploaded student</translation>
    </message>
    <message>
        <source>确定要将这张题卡正反面互换吗？</source>
        <translation>Swap the front and back of this sheet?</translation>
    </message>
    <message>
        <source>正反面互换时发生错误:</source>
        <translation>Error while swapping front and back: </translation>
    </message>
    <message>
        <source>正反面互换成功！</source>
        <translation>Front and back swapped.</translation>
    </message>
    <message>
        <source>图像与原图不一致，是否保存图像？</source>
        <translation>The images have changed. Save them?</translation>
    </message>
    <message>
        <source>正在重新识别....</source>
        <translation>Recognising again....</translation>
    </message>
    <message>
        <source> 准考证号不存在！</source>
        <translation>: no such admission number!</translation>
    </message>
    <message>
        <source>客观题答案中存在不确定答案，是否继续保存？</source>
        <translation>Some objective answers are uncertain. Save anyway?</translation>
    </message>
    <message>
        <source>新准考证号【%1】已存在上传，确定强制覆盖更新吗？</source>
        <translation>A sheet with number [%1] has already been uploaded. Overwrite it?</translation>
    </message>
    <message>
        <source>本批次后面没有待处理的试卷</source>
        <translation>No later sheet to check in this batch</translation>
    </message>
    <message>
        <source>本批次前面没有待处理的试卷</source>
        <translation>No earlier sheet to check in this batch</translation>
    </message>
    <message>
        <source>缺考</source>
        <translation>Absent</translation>
    </message>
    <message>
        <source>这张试卷是缺考学生的：没有作答的题目不是识别错误</source>
        <translation>This sheet belongs to an absent student: its unanswered questions are not recognition errors</translation>
    </message>
    <message>
        <source>试卷名称未识别</source>
        <translation>Paper name not recognised</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>%1 等 %2 题</source>
        <translation>%1 and more (%2 questions)</translation>
    </message>
    <message>
        <source>未确定的题：%1</source>
        <translation>Open answers: %1</translation>
    </message>
    <message>
        <source>继续保存</source>
        <translation>Save anyway</translation>
    </message>
    <message>
        <source>返回修改</source>
        <translation>Go back</translation>
    </message>
    <message>
        <source>该准考证号不在考生名单中，仍按此准考证号保存？是否接受由平台决定。</source>
        <translation>This admission number is not in the roster. Save it with this number anyway? The platform decides whether to accept it.</translation>
    </message>
    <message>
        <source>仍然保存</source>
        <translation>Save anyway</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmScanProgress</name>
    <message>
        <source>扫描进度详情</source>
        <translation>Scan progress</translation>
    </message>
    <message>
        <source>查询...</source>
        <translation>Query...</translation>
    </message>
    <message>
        <source>正在查询，请稍候……</source>
        <translation>Querying, please wait...</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>无数据</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>未扫描数量</source>
        <translation>Not scanned</translation>
    </message>
    <message>
        <source>待重扫数量</source>
        <translation>To rescan</translation>
    </message>
    <message>
        <source>已扫描数量</source>
        <translation>Scanned sheets</translation>
    </message>
    <message>
        <source>扫描总数</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>扫描占比</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>姓名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>学籍号</source>
        <translation>Student ID</translation>
    </message>
    <message>
        <source>班级</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>未扫描试卷学生（共%1人）</source>
        <translation>Students not scanned (%1)</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>未扫描试卷学生</source>
        <translation>Students not scanned</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmShowImage</name>
    <message>
        <source>查看图像</source>
        <translation>View images</translation>
    </message>
    <message>
        <source>正面</source>
        <translation>Front</translation>
    </message>
    <message>
        <source>反面</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>修改准考证号</source>
        <translation>Change admission number</translation>
    </message>
    <message>
        <source>提交更新</source>
        <translation>Submit</translation>
    </message>
    <message>
        <source>准考证号：</source>
        <translation>Admission no.: </translation>
    </message>
    <message>
        <source>正确的准考证号：</source>
        <translation>Correct admission no.:</translation>
    </message>
    <message>
        <source>正在提交中....</source>
        <translation>Submitting....</translation>
    </message>
    <message>
        <source>正在下载图像....</source>
        <translation>Downloading images....</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmStudentList</name>
    <message>
        <source>按准考证号或姓名回车查找</source>
        <translation>Number or name, Enter</translation>
    </message>
    <message>
        <source>打印预览</source>
        <translation>Print preview</translation>
    </message>
    <message>
        <source>学生信息</source>
        <translation>Students</translation>
    </message>
    <message>
        <source>下载平台学生信息</source>
        <translation>Download students</translation>
    </message>
    <message>
        <source>本地Excel</source>
        <translation>Import file</translation>
    </message>
    <message>
        <source>导入 .xls / .xlsx / .et / .csv 表格：第1行为标题，从第2行起 A列姓名、B列班级、C列准考证号、D列考场、E列考场座位，遇A列为空的行结束</source>
        <translation>Import a .xls / .xlsx / .et / .csv sheet: row 1 is the header; from row 2, column A name, B class, C admission number, D exam room, E seat; ends at the first row with column A empty</translation>
    </message>
    <message>
        <source>不分组</source>
        <translation>No grouping</translation>
    </message>
    <message>
        <source>按考场分组</source>
        <translation>By exam room</translation>
    </message>
    <message>
        <source>按班级分组</source>
        <translation>By class</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>分组查看：</source>
        <translation>Group:</translation>
    </message>
    <message>
        <source>准考证号</source>
        <translation>Admission no.</translation>
    </message>
    <message>
        <source>年级</source>
        <translation>Grade</translation>
    </message>
    <message>
        <source>班级</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>姓名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>考场</source>
        <translation>Exam room</translation>
    </message>
    <message>
        <source>考场座位</source>
        <translation>Seat</translation>
    </message>
    <message>
        <source>导出PDF【按考场】</source>
        <translation>Export PDF [by room]</translation>
    </message>
    <message>
        <source>把当前学生所在考场的准考证保存为PDF文件（无需打印机）</source>
        <translation>Save the admission tickets of the current student&apos;s exam room as a PDF file (no printer needed)</translation>
    </message>
    <message>
        <source>准考证制作文件丢失！</source>
        <translation>The admission ticket layout file is missing!</translation>
    </message>
    <message>
        <source>%1：%2    数目:%3</source>
        <translation>%1: %2    Count: %3</translation>
    </message>
    <message>
        <source>（无）</source>
        <translation>(none)</translation>
    </message>
    <message>
        <source>无数据</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>数目:%1</source>
        <translation>Count: %1</translation>
    </message>
    <message>
        <source>【%1】%2</source>
        <translation>[%1] %2</translation>
    </message>
    <message>
        <source>同步学生数据....</source>
        <translation>Synchronising students....</translation>
    </message>
    <message>
        <source>同步学生数据完成</source>
        <translation>Students synchronised</translation>
    </message>
    <message>
        <source>表格文件 (*.xls *.xlsx *.et *.csv);;Excel97/2000/2003表格 文件(*.xls);;Excel2007表格 文件(*.xlsx);;WPS表格 文件(*.et);;CSV 文件(*.csv)</source>
        <translation>Spreadsheets (*.xls *.xlsx *.et *.csv);;Excel 97/2000/2003 (*.xls);;Excel 2007 (*.xlsx);;WPS spreadsheet (*.et);;CSV file (*.csv)</translation>
    </message>
    <message>
        <source>数据导入中......</source>
        <translation>Importing......</translation>
    </message>
    <message>
        <source>导入失败：%1（原学生名单未改动）</source>
        <translation>Import failed: %1 (the student list is unchanged)</translation>
    </message>
    <message>
        <source>数据导入完成，共导入 %1 个学生</source>
        <translation>Import finished: %1 student(s)</translation>
    </message>
    <message>
        <source>请输入准考证或姓名</source>
        <translation>Enter an admission number or a name</translation>
    </message>
    <message>
        <source>向下查找</source>
        <translation>Find next</translation>
    </message>
    <message>
        <source>没有找到相关学生信息</source>
        <translation>No matching student found</translation>
    </message>
    <message>
        <source>找到 %1 / %2 /%3</source>
        <translation>Found %1 / %2 / %3</translation>
    </message>
    <message>
        <source>没有学生信息，请尝试同步学生信息！</source>
        <translation>No students. Try downloading the students first.</translation>
    </message>
    <message>
        <source>导出PDF</source>
        <translation>Export PDF</translation>
    </message>
    <message>
        <source>准考证.pdf</source>
        <translation>admission-tickets.pdf</translation>
    </message>
    <message>
        <source>PDF 文件(*.pdf)</source>
        <translation>PDF file (*.pdf)</translation>
    </message>
    <message>
        <source>准考证已保存：%1（%2 张）</source>
        <translation>Admission tickets saved: %1 (%2)</translation>
    </message>
    <message>
        <source>按考场</source>
        <translation>by room</translation>
    </message>
    <message>
        <source>按班级</source>
        <translation>by class</translation>
    </message>
    <message>
        <source>按单张</source>
        <translation>single</translation>
    </message>
    <message>
        <source>打印准考证【%1】</source>
        <translation>Print tickets [%1]</translation>
    </message>
    <message>
        <source>未分配</source>
        <translation>Unassigned</translation>
    </message>
    <message>
        <source>表格中有 %1 个准考证号存为数字且比其他准考证号短，可能丢失了前导零；但各准考证号的位数不一致（%2 位），无法确定应补几个零，已按原样导入，请核对。</source>
        <translation>%1 admission numbers of the sheet are stored as numbers and are shorter than the others, so they may have lost their leading zeros; but the admission numbers differ in width (%2 digits), so the zeros they lost cannot be told. They were imported as they are: please check them.</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>表格中有 %1 个准考证号存为数字而丢失了前导零，已按其他准考证号的位数补足为 %2 位。</source>
        <translation>%1 admission numbers of the sheet were stored as numbers and had lost their leading zeros; they were padded to %2 digits like the other admission numbers.</translation>
    </message>
    <message>
        <source>导入将用表格中的 %1 个学生替换现有的 %2 个学生。</source>
        <translation>The import replaces the %2 students of the roster with the %1 students of the sheet.</translation>
    </message>
    <message>
        <source>是否替换现有的学生名单？</source>
        <translation>Replace the current roster?</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>不替换</source>
        <translation>Do not replace</translation>
    </message>
    <message>
        <source>已取消导入，原学生名单未改动</source>
        <translation>Import cancelled; the roster is unchanged</translation>
    </message>
    <message>
        <source>原有的 %1 个学生已被替换</source>
        <translation>The %1 students of the previous roster were replaced</translation>
    </message>
    <message>
        <source>同步学生信息完成</source>
        <translation>Students synchronised from the platform</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmUpdate</name>
    <message>
        <source>更新升级--&gt;【</source>
        <translation>Update --&gt; 【</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>系统更新升级中，请静心等待几分钟...</source>
        <translation>Updating the program, please wait a few minutes...</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>继续登录</source>
        <translation>Continue to sign-in</translation>
    </message>
    <message>
        <source>没有找到需要更新的文件，可重试或继续登录</source>
        <translation>No files to update were found. Retry, or continue to sign-in</translation>
    </message>
    <message>
        <source>升级失败：</source>
        <translation>Update failed: </translation>
    </message>
    <message>
        <source>核验文件失败：</source>
        <translation>Checking the file failed: </translation>
    </message>
    <message>
        <source>正在下载任务文件...</source>
        <translation>Downloading the update list...</translation>
    </message>
    <message>
        <source>下载任务数量为%1...</source>
        <translation>%1 files to download...</translation>
    </message>
    <message>
        <source>文件路径不在安装文件夹内：</source>
        <translation>The file path is outside the installation folder: </translation>
    </message>
    <message>
        <source>跳过下载文件：%1...</source>
        <translation>Skipping the download of %1...</translation>
    </message>
    <message>
        <source>正在下载文件：%1...</source>
        <translation>Downloading %1...</translation>
    </message>
    <message>
        <source>正在复制文件：%1...</source>
        <translation>Copying %1...</translation>
    </message>
    <message>
        <source>已恢复更新前的文件</source>
        <translation>The files from before the update are back</translation>
    </message>
    <message>
        <source>写入版本号失败</source>
        <translation>Writing the version number failed</translation>
    </message>
    <message>
        <source>程序更新升级完成!</source>
        <translation>The program is updated!</translation>
    </message>
    <message>
        <source>程序稍后重新启动!</source>
        <translation>The program starts again shortly!</translation>
    </message>
    <message>
        <source>写入更新日志失败：</source>
        <translation>Writing the update journal failed: </translation>
    </message>
    <message>
        <source>更新列表第%1行有误：%2</source>
        <translation>Line %1 of the update list is faulty: %2</translation>
    </message>
    <message>
        <source>缺少“=”</source>
        <translation>no “=”</translation>
    </message>
    <message>
        <source>应为“路径 大小 强制标志 SHA-256”四项</source>
        <translation>four fields expected: “path size force-flag SHA-256”</translation>
    </message>
    <message>
        <source>路径不在安装文件夹内：</source>
        <translation>path outside the installation folder: </translation>
    </message>
    <message>
        <source>路径在更新工作文件夹内：</source>
        <translation>path inside the update&apos;s work folder: </translation>
    </message>
    <message>
        <source>文件大小无效：</source>
        <translation>invalid file size: </translation>
    </message>
    <message>
        <source>SHA-256无效：</source>
        <translation>invalid SHA-256: </translation>
    </message>
    <message>
        <source>路径重复：</source>
        <translation>path given twice: </translation>
    </message>
    <message>
        <source>创建文件夹失败：</source>
        <translation>Creating the folder failed: </translation>
    </message>
    <message>
        <source>目标是文件夹：</source>
        <translation>The target is a folder: </translation>
    </message>
    <message>
        <source>复制文件失败：</source>
        <translation>Copying the file failed: </translation>
    </message>
    <message>
        <source>设置文件权限失败：</source>
        <translation>Setting the file permissions failed: </translation>
    </message>
    <message>
        <source>删除备份文件失败：</source>
        <translation>Deleting the backup copy failed: </translation>
    </message>
    <message>
        <source>备份文件失败：</source>
        <translation>Backing up the file failed: </translation>
    </message>
    <message>
        <source>替换文件失败：</source>
        <translation>Replacing the file failed: </translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmWaiting</name>
    <message>
        <source>系统处理中，请稍候。。。。。。</source>
        <translation>Working, please wait......</translation>
    </message>
</context>
<context>
    <name>tallisk::ui::TfrmWebLogin</name>
    <message>
        <source>Web登录地址必须是 https 地址（config.ini 中 [WEB] 的 VantrowLogin）：%1</source>
        <translation>The web sign-in address must be an https address (VantrowLogin in [WEB] of config.ini): %1</translation>
    </message>
</context>
</TS>
