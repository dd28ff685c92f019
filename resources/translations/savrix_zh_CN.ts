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
</context>
<context>
    <name>KCloudBackupHomeWidget</name>
    <message>
        <source>Backup Center</source>
        <translation>备份中心</translation>
    </message>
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
        <source>Opened</source>
        <translation>已开启</translation>
    </message>
    <message>
        <source>Turn on synchronization</source>
        <translation>开启同步</translation>
    </message>
    <message>
        <source>(%1 people have opened cloud document services)</source>
        <translation>（已有 %1 人开通云文档服务）</translation>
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
    <message>
        <source>Select one or more files to upload</source>
        <translation>选择要上传的一个或多个文件</translation>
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
        <source>Backup Center</source>
        <translation>备份中心</translation>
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
</context>
</TS>
