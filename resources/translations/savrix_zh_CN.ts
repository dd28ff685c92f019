<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KAccountInfoWidget</name>
    <message>
        <source>Account menu</source>
        <translation>账号菜单</translation>
    </message>
    <message>
        <source>User Center</source>
        <translation>个人中心</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>退出登录</translation>
    </message>
    <message>
        <source>Unlogin</source>
        <translation>未登录</translation>
    </message>
</context>
<context>
    <name>KBackupFileEmptyWidget</name>
    <message>
        <source>Nothing found? </source>
        <translation>没有找到？</translation>
    </message>
    <message>
        <source>set save cycle</source>
        <translation>设置保存周期</translation>
    </message>
    <message>
        <source> to view more backup files</source>
        <translation>以查看更多备份文件</translation>
    </message>
    <message>
        <source>The backup folder %1 cannot be read, so the backups in it cannot be listed.</source>
        <translation>无法读取备份文件夹 %1，因此无法列出其中的备份。</translation>
    </message>
</context>
<context>
    <name>KBackupFileInfoWidget</name>
    <message>
        <source>Nothing found? </source>
        <translation>没有找到？</translation>
    </message>
    <message>
        <source>set save cycle</source>
        <translation>设置保存周期</translation>
    </message>
    <message>
        <source> to view more backup files</source>
        <translation>以查看更多备份文件</translation>
    </message>
    <message>
        <source>delete tips</source>
        <translation>删除提示</translation>
    </message>
    <message>
        <source>About to delete all backup files were selected? the file can&apos;t restored after deletion</source>
        <translation>确定删除所有选中的备份文件吗？删除后将无法恢复。</translation>
    </message>
    <message>
        <source>Another delete worker is running, please wait and try later.</source>
        <translation>另一个删除任务正在进行，请稍后再试。</translation>
    </message>
    <message>
        <source>failed to delete backup file, the file &quot;%1&quot; is in use,please close the file and try again.</source>
        <translation>删除备份文件失败，文件“%1”正在使用中，请关闭该文件后重试。</translation>
    </message>
    <message>
        <source>failed to delete backup file, &quot;%1&quot; etc. %2 files were in use,please close the file and try again.</source>
        <translation>删除备份文件失败，“%1”等 %2 个文件正在使用中，请关闭这些文件后重试。</translation>
    </message>
    <message>
        <source>Return opens the backup</source>
        <translation>按回车键打开此备份</translation>
    </message>
    <message>
        <source>Space ticks, Right and Left expand and collapse, Ctrl+Return opens all, Delete deletes</source>
        <translation>空格键勾选，右/左方向键展开/收起，Ctrl+回车全部打开，Delete 键删除</translation>
    </message>
    <message>
        <source>Backup files</source>
        <translation>备份文件</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Backup Time</source>
        <translation>备份时间</translation>
    </message>
    <message>
        <source>The deletion was stopped</source>
        <translation>已停止删除</translation>
    </message>
    <message>
        <source>The selected backups were deleted</source>
        <translation>所选备份已删除</translation>
    </message>
    <message>
        <source>%1 backup files</source>
        <translation>%1 个备份文件</translation>
    </message>
    <message>
        <source>The backup file &quot;%1&quot; no longer exists. The list has been refreshed.</source>
        <translation>备份文件“%1”已不存在，列表已刷新。</translation>
    </message>
    <message>
        <source>%1 backup files no longer exist, &quot;%2&quot; among them. The list has been refreshed.</source>
        <translation>%1 个备份文件已不存在，其中包括“%2”。列表已刷新。</translation>
    </message>
    <message>
        <source>recover tips</source>
        <translation>恢复提示</translation>
    </message>
    <message>
        <source>failed to delete backup file, the folder of &quot;%1&quot; cannot be written, please check that it is not read-only and try again.</source>
        <translation>删除备份文件失败，“%1”所在的文件夹无法写入，请确认该文件夹不是只读的后重试。</translation>
    </message>
    <message>
        <source>failed to delete backup file, &quot;%1&quot; etc. %2 files are in folders that cannot be written, please check that they are not read-only and try again.</source>
        <translation>删除备份文件失败，“%1”等%2个文件所在的文件夹无法写入，请确认这些文件夹不是只读的后重试。</translation>
    </message>
    <message>
        <source>failed to delete backup file, the name of &quot;%1&quot; cannot be read on this system, please delete or rename the file in its folder.</source>
        <translation>删除备份文件失败，“%1”的文件名在本系统上无法读取，请在其所在文件夹中删除或重命名该文件。</translation>
    </message>
    <message>
        <source>failed to open backup file, the name of &quot;%1&quot; cannot be read on this system, please rename the file in its folder.</source>
        <translation>打开备份文件失败，“%1”的文件名在本系统上无法读取，请在其所在文件夹中重命名该文件。</translation>
    </message>
    <message>
        <source>%1, damaged, %2, %3</source>
        <translation>%1，已损坏，%2，%3</translation>
    </message>
</context>
<context>
    <name>KBackupModeItem</name>
    <message>
        <source>Smart backup</source>
        <translation>智能备份</translation>
    </message>
    <message>
        <source>Increment backup</source>
        <translation>增量备份</translation>
    </message>
    <message>
        <source>Timed backup, Time interval of</source>
        <translation>定时备份，时间间隔</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>小时</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>分钟</translation>
    </message>
    <message>
        <source>(less than 12 hours)</source>
        <translation>（小于12小时）</translation>
    </message>
    <message>
        <source>About the increment backup</source>
        <translation>关于增量备份</translation>
    </message>
</context>
<context>
    <name>KBackupPreview</name>
    <message>
        <source>Word document</source>
        <translation>Word 文档</translation>
    </message>
    <message>
        <source>Spreadsheet</source>
        <translation>电子表格</translation>
    </message>
    <message>
        <source>Presentation</source>
        <translation>演示文稿</translation>
    </message>
    <message>
        <source>OpenDocument text</source>
        <translation>OpenDocument 文本</translation>
    </message>
    <message>
        <source>OpenDocument spreadsheet</source>
        <translation>OpenDocument 电子表格</translation>
    </message>
    <message>
        <source>OpenDocument presentation</source>
        <translation>OpenDocument 演示文稿</translation>
    </message>
    <message>
        <source>PDF document</source>
        <translation>PDF 文档</translation>
    </message>
    <message>
        <source>Plain text</source>
        <translation>纯文本</translation>
    </message>
    <message>
        <source>Zip archive</source>
        <translation>Zip 压缩包</translation>
    </message>
    <message>
        <source>Unknown kind</source>
        <translation>未知类型</translation>
    </message>
    <message>
        <source>1 page</source>
        <translation>1 页</translation>
    </message>
    <message>
        <source>%1 pages</source>
        <translation>%1 页</translation>
    </message>
    <message>
        <source>1 sheet</source>
        <translation>1 个工作表</translation>
    </message>
    <message>
        <source>%1 sheets</source>
        <translation>%1 个工作表</translation>
    </message>
    <message>
        <source>1 slide</source>
        <translation>1 张幻灯片</translation>
    </message>
    <message>
        <source>%1 slides</source>
        <translation>%1 张幻灯片</translation>
    </message>
    <message>
        <source>Damaged: its table of contents is missing or broken</source>
        <translation>已损坏：文件目录缺失或损坏</translation>
    </message>
    <message>
        <source>Damaged: a part does not match its checksum</source>
        <translation>已损坏：某个部件与其校验和不符</translation>
    </message>
    <message>
        <source>Damaged: a part cannot be unpacked</source>
        <translation>已损坏：某个部件无法解压</translation>
    </message>
    <message>
        <source>Damaged: a part is not well-formed XML</source>
        <translation>已损坏：某个部件不是格式正确的 XML</translation>
    </message>
    <message>
        <source>Damaged: the document&apos;s main part is missing</source>
        <translation>已损坏：缺少文档的主体部件</translation>
    </message>
    <message>
        <source>Damaged: the PDF&apos;s cross-reference table is missing or broken</source>
        <translation>已损坏：PDF 的交叉引用表缺失或损坏</translation>
    </message>
    <message>
        <source>Damaged: the file cannot be read</source>
        <translation>已损坏：无法读取该文件</translation>
    </message>
    <message>
        <source>Damaged: the file is cut short</source>
        <translation>已损坏：文件不完整</translation>
    </message>
    <message>
        <source>Not read whole: it is too large to preview</source>
        <translation>未完整读取：文件过大，无法预览</translation>
    </message>
    <message>
        <source>Not read whole: it unpacks to far more than it holds</source>
        <translation>未完整读取：解压后的大小远超文件本身</translation>
    </message>
    <message>
        <source>Not read: it is protected by a password</source>
        <translation>未读取：文件受密码保护</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
</context>
<context>
    <name>KBackupPreviewPresenter</name>
    <message>
        <source>Reading %1...</source>
        <translation>正在读取 %1...</translation>
    </message>
    <message>
        <source>damaged backup</source>
        <translation>备份已损坏</translation>
    </message>
    <message>
        <source>The backup &quot;%1&quot; is damaged and may not open, or open with parts missing. %2. Open it anyway?</source>
        <translation>备份“%1”已损坏，可能无法打开，或打开后内容不全。%2。仍要打开吗？</translation>
    </message>
    <message>
        <source>%1 of these backups are damaged and may not open, or open with parts missing. Open them anyway?</source>
        <translation>其中 %1 个备份已损坏，可能无法打开，或打开后内容不全。仍要打开吗？</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Open anyway</source>
        <translation>仍然打开</translation>
    </message>
    <message>
        <source>Checking &quot;%1&quot; before it opens...</source>
        <translation>正在检查“%1”，检查完毕后打开...</translation>
    </message>
    <message>
        <source>Checking %1 backups before they open...</source>
        <translation>正在检查 %1 个备份，检查完毕后打开...</translation>
    </message>
    <message>
        <source>Press Esc to cancel</source>
        <translation>按 Esc 取消</translation>
    </message>
</context>
<context>
    <name>KBackupTreeItemWidget</name>
    <message>
        <source>Open All</source>
        <translation>全部打开</translation>
    </message>
    <message>
        <source>recover tips</source>
        <translation>恢复提示</translation>
    </message>
    <message>
        <source>About to open all backup files of %1,click yes to continue</source>
        <translation>即将打开“%1”的全部备份文件，点击“确定”继续。</translation>
    </message>
    <message>
        <source>delete tips</source>
        <translation>删除提示</translation>
    </message>
    <message>
        <source>About to delete all backup files of &quot;%1&quot;,click yes to continue</source>
        <translation>即将删除“%1”的全部备份文件，点击“确定”继续。</translation>
    </message>
    <message>
        <source>failed to delete backup file, the file &quot;%1&quot; is in use,please close the file and try again.</source>
        <translation>删除备份文件失败，文件“%1”正在使用中，请关闭该文件后重试。</translation>
    </message>
    <message>
        <source>Expand</source>
        <translation>展开</translation>
    </message>
    <message>
        <source>Collapse</source>
        <translation>收起</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>开启</translation>
    </message>
    <message>
        <source>The backups of &quot;%1&quot; were deleted</source>
        <translation>“%1”的备份已删除</translation>
    </message>
    <message>
        <source>failed to delete backup file, the folder of &quot;%1&quot; cannot be written, please check that it is not read-only and try again.</source>
        <translation>删除备份文件失败，“%1”所在的文件夹无法写入，请确认该文件夹不是只读的后重试。</translation>
    </message>
    <message>
        <source>failed to delete backup file, the name of &quot;%1&quot; cannot be read on this system, please delete or rename the file in its folder.</source>
        <translation>删除备份文件失败，“%1”的文件名在本系统上无法读取，请在其所在文件夹中删除或重命名该文件。</translation>
    </message>
</context>
<context>
    <name>KCloudBackupHomeWidget</name>
    <message>
        <source>Manual Backup</source>
        <translation>手动备份</translation>
    </message>
    <message>
        <source>Backup your important files periodically in case of losing it.</source>
        <translation>定期备份重要文件，以防丢失。</translation>
    </message>
    <message>
        <source>chose files</source>
        <translation>选择文件</translation>
    </message>
    <message>
        <source>file path:my cloud doc/backup center/</source>
        <translation>文件路径：我的云文档/备份中心/</translation>
    </message>
    <message>
        <source> Click into</source>
        <translation> 点击进入</translation>
    </message>
    <message>
        <source>(%1 people have opened cloud document services)</source>
        <translation>（已有 %1 人开通云文档服务）</translation>
    </message>
    <message>
        <source>Select one or more files to upload</source>
        <translation>选择要上传的一个或多个文件</translation>
    </message>
</context>
<context>
    <name>KCrashRecoverHeaderWidget</name>
    <message>
        <source>Select all files</source>
        <translation>全选文件</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>auto backup time</source>
        <translation>自动备份时间</translation>
    </message>
</context>
<context>
    <name>KCrashRecoverTreeItemWidget</name>
    <message>
        <source>View earlier backups</source>
        <translation>查看更早的备份</translation>
    </message>
</context>
<context>
    <name>KCrashRecoverWidget</name>
    <message>
        <source>If you do not find your file, try opening</source>
        <translation>如果没有找到您的文件，可以尝试打开</translation>
    </message>
    <message>
        <source> fyndra</source>
        <translation> Fyndra </translation>
    </message>
    <message>
        <source>and find your document back</source>
        <translation>找回您的文档</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation>恢复</translation>
    </message>
    <message>
        <source>Back to recover list</source>
        <translation>返回恢复列表</translation>
    </message>
</context>
<context>
    <name>KFeedbackWidget</name>
    <message>
        <source>Feedback</source>
        <translation>反馈</translation>
    </message>
    <message>
        <source>backupcenter</source>
        <translation>备份中心</translation>
    </message>
</context>
<context>
    <name>KFloatTips</name>
    <message>
        <source>delete backup files, please wait...</source>
        <translation>正在删除备份文件，请稍候...</translation>
    </message>
    <message>
        <source>Cancel deletion</source>
        <translation>取消删除</translation>
    </message>
</context>
<context>
    <name>KLocalBackupHeaderWidget</name>
    <message>
        <source>Selete All</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>File Name</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Backup Time</source>
        <translation>备份时间</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>操作</translation>
    </message>
    <message>
        <source>delete(%1)</source>
        <translation>删除(%1)</translation>
    </message>
    <message>
        <source>%1, sorted ascending</source>
        <translation>%1，升序排列</translation>
    </message>
    <message>
        <source>%1, sorted descending</source>
        <translation>%1，降序排列</translation>
    </message>
</context>
<context>
    <name>KLocalBackupPage</name>
    <message>
        <source>doc</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>slide</source>
        <translation>演示</translation>
    </message>
    <message>
        <source>sheet</source>
        <translation>表格</translation>
    </message>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>all</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>input filename to search</source>
        <translation>输入文件名搜索</translation>
    </message>
    <message>
        <source>%1 documents found</source>
        <translation>找到 %1 个文档</translation>
    </message>
    <message>
        <source>Backups in %1 could not be moved into the backup folder yet; they are listed from there, and the next start moves them.</source>
        <translation>%1 中的备份尚未能移入备份文件夹；它们仍从原处列出，下次启动时会移动它们。</translation>
    </message>
    <message>
        <source>Backups in %1 will be moved into the backup folder at the next start; until then they are listed from there.</source>
        <translation>%1 中的备份将在下次启动时移入备份文件夹；在此之前，它们仍从原处列出。</translation>
    </message>
    <message>
        <source>%1 backup(s) in %2 stay there: the drive of the backup folder cannot store their names.</source>
        <translation>%2 中的 %1 个备份留在原处：备份文件夹所在的驱动器无法保存它们的文件名。</translation>
    </message>
    <message>
        <source>%1 backup(s) in %2 stay there: they are too large for the drive of the backup folder.</source>
        <translation>%2 中的 %1 个备份留在原处：它们对备份文件夹所在的驱动器而言过大。</translation>
    </message>
</context>
<context>
    <name>KPreviewSummary</name>
    <message>
        <source>1 word</source>
        <translation>1 个词</translation>
    </message>
    <message>
        <source>%1 words</source>
        <translation>%1 个词</translation>
    </message>
    <message>
        <source>%1, %2, %3</source>
        <translation>%1，%2，%3</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1，%2</translation>
    </message>
    <message>
        <source>The backup of %1 before it cannot be compared</source>
        <translation>无法与之前 %1 的备份比较</translation>
    </message>
    <message>
        <source>The same text as the backup of %1</source>
        <translation>与 %1 的备份文字相同</translation>
    </message>
    <message>
        <source>Since the backup of %1: %2 added, %3 removed</source>
        <translation>自 %1 的备份以来：新增 %2，删除 %3</translation>
    </message>
</context>
<context>
    <name>KRecoverFileFinishedWidget</name>
    <message>
        <source>Had recover all selected files</source>
        <translation>已恢复所有选中的文件</translation>
    </message>
    <message>
        <source>Turned on %1</source>
        <translation>已开启%1</translation>
    </message>
</context>
<context>
    <name>KRecoverFileManagerWidget</name>
    <message>
        <source>Ovix quited accidentally, select the file that needs to be restored</source>
        <translation>Ovix 意外退出，请选择需要恢复的文件</translation>
    </message>
    <message>
        <source>Files to recover</source>
        <translation>待恢复的文件</translation>
    </message>
    <message>
        <source>These files no longer exist and were not recovered:</source>
        <translation>以下文件已不存在，未能恢复：</translation>
    </message>
    <message>
        <source>The other selected files were recovered.</source>
        <translation>其余选中的文件已恢复。</translation>
    </message>
    <message>
        <source>important tips</source>
        <translation>重要提示</translation>
    </message>
</context>
<context>
    <name>KRepairDocHomeWidget</name>
    <message>
        <source>Download of the repair tool</source>
        <translation>修复工具下载进度</translation>
    </message>
    <message>
        <source>Open Repair</source>
        <translation>打开修复</translation>
    </message>
    <message>
        <source>Document damage or garbled, fix it immediately</source>
        <translation>文档损坏或乱码？立即修复</translation>
    </message>
    <message>
        <source>Tolmerel document repair is a perfect tool that support for full document format, user can quickly repair the document when an accident occurs.</source>
        <translation>Tolmerel 文档修复是一款支持全部文档格式的专业工具，文档发生意外时可快速修复。</translation>
    </message>
    <message>
        <source>Open Fyndra</source>
        <translation>打开 Fyndra</translation>
    </message>
    <message>
        <source>Document was lost or deleted, recover it immediately</source>
        <translation>文档丢失或误删？立即恢复</translation>
    </message>
    <message>
        <source>recovery file due to accidental damage or accidental deletion of hard disk or USB flash drive.</source>
        <translation>恢复因硬盘或U盘意外损坏、误删除而丢失的文件。</translation>
    </message>
    <message>
        <source>The repair tool failed its safety check and was not started.</source>
        <translation>修复工具未通过安全校验，未启动。</translation>
    </message>
    <message>
        <source>The repair tool could not be found.</source>
        <translation>未找到修复工具。</translation>
    </message>
    <message>
        <source>The repair tool could not be fetched. Please try again later.</source>
        <translation>未能获取修复工具，请稍后再试。</translation>
    </message>
</context>
<context>
    <name>KRoamingSwitch</name>
    <message>
        <source>Opened</source>
        <translation>已开启</translation>
    </message>
    <message>
        <source>important tips</source>
        <translation>重要提示</translation>
    </message>
    <message>
        <source>keep open</source>
        <translation>保持开启</translation>
    </message>
    <message>
        <source>still close</source>
        <translation>仍然关闭</translation>
    </message>
</context>
<context>
    <name>KSetupWidget</name>
    <message>
        <source>Setup</source>
        <translation>设置</translation>
    </message>
</context>
<context>
    <name>KTipsDialog</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
</context>
<context>
    <name>KUploadCloudFilesDialog</name>
    <message>
        <source>manual backup</source>
        <translation>手动备份</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Close infomation</source>
        <translation>关闭提示</translation>
    </message>
    <message>
        <source>can not close the windows when backing-up,please cancel backup first.</source>
        <translation>正在备份，无法关闭窗口，请先取消备份。</translation>
    </message>
</context>
<context>
    <name>KUploadFinishedWidget</name>
    <message>
        <source>Open</source>
        <translation>开启</translation>
    </message>
    <message>
        <source>The backup is complete,The document is secured</source>
        <translation>备份完成，文档已安全保存</translation>
    </message>
    <message>
        <source>Multi-sync,Automatic backup,Quick sharing</source>
        <translation>多端同步、自动备份、快速分享</translation>
    </message>
    <message>
        <source>file path:ovix cloud doc/backup center/</source>
        <translation>文件路径：Ovix 云文档/备份中心/</translation>
    </message>
    <message>
        <source>Click into</source>
        <translation>点击进入</translation>
    </message>
    <message>
        <source>continue backup</source>
        <translation>继续备份</translation>
    </message>
    <message>
        <source>Copies</source>
        <translation>个</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>The backup has ended, %1 of %2 files were not stored</source>
        <translation>备份已结束，%2 个文件中有 %1 个未能保存</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>its name holds &quot;|&quot;</source>
        <translation>文件名含有“|”</translation>
    </message>
    <message>
        <source>no answer from the cloud</source>
        <translation>云端没有回应</translation>
    </message>
    <message>
        <source>file not found</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>file cannot be read</source>
        <translation>文件无法读取</translation>
    </message>
    <message>
        <source>cloud drive cannot be written</source>
        <translation>云盘无法写入</translation>
    </message>
    <message>
        <source>upload failed</source>
        <translation>上传失败</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>Not stored:</source>
        <translation>未备份的文件：</translation>
    </message>
    <message>
        <source>sign-in refused by the cloud</source>
        <translation>云端拒绝了登录</translation>
    </message>
    <message>
        <source>cloud drive is full</source>
        <translation>云盘空间已满</translation>
    </message>
    <message>
        <source>too large for the cloud drive</source>
        <translation>文件过大，云盘无法接收</translation>
    </message>
    <message>
        <source>the cloud did not answer in time</source>
        <translation>云端未及时响应</translation>
    </message>
    <message>
        <source>connection to the cloud lost</source>
        <translation>与云端的连接已断开</translation>
    </message>
    <message>
        <source>error on the cloud&apos;s side</source>
        <translation>云端出错</translation>
    </message>
    <message>
        <source>cloud folder missing</source>
        <translation>云端文件夹不存在</translation>
    </message>
    <message>
        <source>the cloud kept an incomplete copy</source>
        <translation>云端保存的副本不完整</translation>
    </message>
    <message>
        <source>the cloud&apos;s certificate is not trusted</source>
        <translation>云端的证书不受信任</translation>
    </message>
</context>
<context>
    <name>KUploadingWidget</name>
    <message>
        <source>uploading.</source>
        <translation>正在上传，</translation>
    </message>
    <message>
        <source>Cancel Backup</source>
        <translation>取消备份</translation>
    </message>
    <message>
        <source>important tips</source>
        <translation>重要提示</translation>
    </message>
    <message>
        <source>Are you currently backing up and confirming termination?</source>
        <translation>正在备份，确定要终止吗？</translation>
    </message>
</context>
<context>
    <name>KxIncBackupTipWidget</name>
    <message>
        <source>&lt;p style=&quot;font-size:14 line-height: 1; margin-top: 8px;&quot;&gt;IncrementalBackup will record your steps on the file.
&lt;p style=&quot;font-size:14 line-height: 1; margin-top: 2px;&quot;&gt;When reading a backup file, these steps are quickly replayed
&lt;p style=&quot;font-size:14 line-height: 1; margin-top: 2px;&quot;&gt;on the original file for backup purposes.</source>
        <translation>&lt;p style=&quot;font-size:14 line-height: 1; margin-top: 8px;&quot;&gt;增量备份会记录您对文件的每一步操作，
&lt;p style=&quot;font-size:14 line-height: 1; margin-top: 2px;&quot;&gt;读取备份文件时，这些操作会在原文件上
&lt;p style=&quot;font-size:14 line-height: 1; margin-top: 2px;&quot;&gt;快速重放，从而实现备份。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>auto roaming</source>
        <translation>自动漫游</translation>
    </message>
    <message>
        <source>Documents opened by this computer can be accessed from your mobile phone or other computer</source>
        <translation>在本机打开过的文档，可在手机或其他电脑上随时查看</translation>
    </message>
    <message>
        <source>It is recommended that you keep %1 to ensure your documents securely</source>
        <translation>建议保持开启%1，以保障文档安全</translation>
    </message>
    <message>
        <source>Turn on synchronization</source>
        <translation>开启同步</translation>
    </message>
</context>
<context>
    <name>SavrixComboboxEx</name>
    <message>
        <source>Search backup files</source>
        <translation>搜索备份文件</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>Suggestions</source>
        <translation>搜索建议</translation>
    </message>
</context>
<context>
    <name>SavrixHomePage</name>
    <message>
        <source>Low</source>
        <translation>低</translation>
    </message>
    <message>
        <source>High</source>
        <translation>高</translation>
    </message>
    <message>
        <source>Mid</source>
        <translation>中</translation>
    </message>
    <message>
        <source>Have been backed up </source>
        <translation>已备份 </translation>
    </message>
    <message>
        <source> Files</source>
        <translation> 个文件</translation>
    </message>
    <message>
        <source>document insurance level</source>
        <translation>文档安全等级</translation>
    </message>
    <message>
        <source>Backup to local</source>
        <translation>备份到本地</translation>
    </message>
    <message>
        <source>Open backup</source>
        <translation>开启备份</translation>
    </message>
    <message>
        <source>Opened</source>
        <translation>已开启</translation>
    </message>
    <message>
        <source>It is recommended to turn on automatic backup and retrieve backup documents when power failure, shutdown or unexpected shutdown of Ovix occurs</source>
        <translation>建议开启自动备份，在断电、关机或 Ovix 意外退出时可找回备份文档</translation>
    </message>
    <message>
        <source>Turn on synchronization</source>
        <translation>开启同步</translation>
    </message>
    <message>
        <source>Increment backup</source>
        <translation>增量备份</translation>
    </message>
    <message>
        <source>Smart backup</source>
        <translation>智能备份</translation>
    </message>
    <message>
        <source>Time backup</source>
        <translation>定时备份</translation>
    </message>
    <message>
        <source>The backup file is saved for </source>
        <translation>备份文件保存 </translation>
    </message>
    <message>
        <source> days</source>
        <translation> 天</translation>
    </message>
    <message>
        <source>Your current backup documents keep a </source>
        <translation>您当前的备份文档保留 </translation>
    </message>
    <message>
        <source> day save cycle.</source>
        <translation> 天。</translation>
    </message>
    <message>
        <source>You can select more time periods in the settings page</source>
        <translation>可在设置页面选择更长的保存周期</translation>
    </message>
</context>
<context>
    <name>SavrixProgressBar</name>
    <message>
        <source>Upload progress</source>
        <translation>上传进度</translation>
    </message>
</context>
<context>
    <name>SavrixSetupWidget</name>
    <message>
        <source>Backup to local</source>
        <translation>备份到本地</translation>
    </message>
    <message>
        <source>Backup save cycle</source>
        <translation>备份保存周期</translation>
    </message>
    <message>
        <source>30 days</source>
        <translation>30天</translation>
    </message>
    <message>
        <source>90 days</source>
        <translation>90天</translation>
    </message>
    <message>
        <source>%1:</source>
        <translation>%1：</translation>
    </message>
    <message>
        <source>(%1)</source>
        <translation>（%1）</translation>
    </message>
    <message>
        <source>Set up local backup stored disk:</source>
        <translation>设置本地备份的存储磁盘：</translation>
    </message>
    <message>
        <source>%1 drive</source>
        <translation>%1盘</translation>
    </message>
    <message>
        <source>(It is recommended to turn on automatic backup and retrieve backup documents when power failure, shutdown or unexpected shutdown of Ovix occurs)</source>
        <translation>（建议开启自动备份，在断电、关机或 Ovix 意外退出时可找回备份文档）</translation>
    </message>
    <message>
        <source>Close local backup</source>
        <translation>关闭本地备份</translation>
    </message>
    <message>
        <source>(current drive:%1)</source>
        <translation>（当前：%1盘）</translation>
    </message>
    <message>
        <source>Determine to close the backup?</source>
        <translation>确定关闭备份吗？</translation>
    </message>
    <message>
        <source>After shutting down the backup, when power failure, shutdown or unexpected shutdown of Ovix occurs, the unsaved documents will have the risk of losing data. It is recommended to open the backup.</source>
        <translation>关闭备份后，如遇断电、关机或 Ovix 意外退出，未保存的文档将有丢失数据的风险。建议保持备份开启。</translation>
    </message>
    <message>
        <source>keep open</source>
        <translation>保持开启</translation>
    </message>
    <message>
        <source>take risks and confirm closure</source>
        <translation>承担风险，确认关闭</translation>
    </message>
    <message>
        <source>important tips</source>
        <translation>重要提示</translation>
    </message>
    <message>
        <source>Confirm stored in %1 disk? The new data will be backed up to the %1 disk.
 Old data is migrated next time Ovix is started.</source>
        <translation>确定存储到 %1 盘吗？新的数据将备份到 %1 盘。
旧数据将在下次启动 Ovix 时迁移。</translation>
    </message>
    <message>
        <source>confirm</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>failed to create path: %1</source>
        <translation>创建路径失败：%1</translation>
    </message>
    <message>
        <source>The backup drive was not changed: the settings could not be saved. New backups still go to the %1 disk.</source>
        <translation>备份磁盘未更改：设置无法保存。新的备份仍存储在 %1 盘。</translation>
    </message>
</context>
<context>
    <name>SavrixTextButtonEx</name>
    <message>
        <source>Have Started</source>
        <translation>已开启</translation>
    </message>
</context>
<context>
    <name>SavrixTipWidget</name>
    <message>
        <source>set save cycle</source>
        <translation>设置保存周期</translation>
    </message>
    <message>
        <source> to show more backup files</source>
        <translation>以查看更多备份文件</translation>
    </message>
    <message>
        <source>Had showed backup files of recent %1 days, </source>
        <translation>已显示最近 %1 天的备份文件，</translation>
    </message>
    <message>
        <source>Close tip</source>
        <translation>关闭提示</translation>
    </message>
</context>
<context>
    <name>SavrixTitleWidget</name>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>SavrixWindow</name>
    <message>
        <source>Backup Center</source>
        <translation>备份中心</translation>
    </message>
    <message>
        <source>local backup</source>
        <translation>本地备份</translation>
    </message>
    <message>
        <source>cloud backup</source>
        <translation>云备份</translation>
    </message>
    <message>
        <source>repairDoc</source>
        <translation>文档修复</translation>
    </message>
    <message>
        <source>recover from backup</source>
        <translation>从备份恢复</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>Pages</source>
        <translation>页面</translation>
    </message>
</context>
<context>
    <name>kclouddrive</name>
    <message>
        <source>Backup Center</source>
        <translation>备份中心</translation>
    </message>
</context>
</TS>
