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
</TS>
