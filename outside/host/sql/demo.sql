-- Demo data of the host shell: one company (KVX001) of a machine-parts maker, its users, factories,
-- production receipts, and the program register entry of the production-receipt report KTVR08.
-- Applied on top of the schema by `kvx-host --create-db FILE --seed outside/host/sql/demo.sql`.

INSERT INTO HOSTINFO VALUES ('VersionType', '2'), ('ProductID', '1');

INSERT INTO MESSAGES VALUES
 ('E', '000001', '查无此资料！%s'),
 ('E', '000005', '日期格式错误，请重新输入！%s'),
 ('E', '000006', '无法连接应用服务器，请检查服务器设置！'),
 ('E', '000013', '作业提交失败：%s'),
 ('E', '000015', '读取注册表失败，找不到客户端设置！'),
 ('E', '000016', '尚未设置应用服务器的主机名称！'),
 ('E', '000030', '取得报表条件失败！%s'),
 ('E', '000036', '本窗口不属于此程序，无法执行！'),
 ('E', '000037', '此栏位必须输入资料！'),
 ('E', '000038', '主程序传入的参数不足，无法执行！'),
 ('E', '100082', '%s不能早于%s！'),
 ('I', '000003', '没有环境设置或选择条件，无法产生作业！'),
 ('I', '000004', '作业已提交：%s'),
 ('I', '000005', '请至少选择一种输出方式！%s'),
 ('I', '000008', '请按 F2 开窗选择正确的代码。'),
 ('I', '000009', '预约日期或时间'),
 ('I', '000010', '格式不正确。'),
 ('I', '000011', '无法取得制表日期。'),
 ('W', '000002', '%s的数量不符：应为 %d 项，实为 %d 项！'),
 ('W', '000003', '%s不完整：共 %d 项，第 %d 项空白！'),
 ('W', '000004', '找不到此代码！%s'),
 ('W', '000014', '主程序传入的条件栏位不存在或不被支持，条件已忽略！'),
 ('R', '100235', '请检查页尾代码。'),
 ('R', '100236', '请检查签核代码。'),
 ('R', '200235', '条件方案开启失败！');


-- The messages in traditional Chinese and English, for a host set to CHT or ENG.
INSERT INTO MESSAGELANG VALUES
 ('E', '000001', 'CHT', '查無此資料！%s'),
 ('E', '000005', 'CHT', '日期格式錯誤，請重新輸入！%s'),
 ('E', '000006', 'CHT', '無法連接應用伺服器，請檢查伺服器設定！'),
 ('E', '000013', 'CHT', '作業提交失敗：%s'),
 ('E', '000015', 'CHT', '讀取登錄檔失敗，找不到用戶端設定！'),
 ('E', '000016', 'CHT', '尚未設定應用伺服器的主機名稱！'),
 ('E', '000030', 'CHT', '取得報表條件失敗！%s'),
 ('E', '000036', 'CHT', '本視窗不屬於此程式，無法執行！'),
 ('E', '000037', 'CHT', '此欄位必須輸入資料！'),
 ('E', '000038', 'CHT', '主程式傳入的參數不足，無法執行！'),
 ('E', '100082', 'CHT', '%s不能早於%s！'),
 ('I', '000003', 'CHT', '沒有環境設定或選擇條件，無法產生作業！'),
 ('I', '000004', 'CHT', '作業已提交：%s'),
 ('I', '000005', 'CHT', '請至少選擇一種輸出方式！%s'),
 ('I', '000008', 'CHT', '請按 F2 開窗選擇正確的代碼。'),
 ('I', '000009', 'CHT', '預約日期或時間'),
 ('I', '000010', 'CHT', '格式不正確。'),
 ('I', '000011', 'CHT', '無法取得製表日期。'),
 ('W', '000002', 'CHT', '%s的數量不符：應為 %d 項，實為 %d 項！'),
 ('W', '000003', 'CHT', '%s不完整：共 %d 項，第 %d 項空白！'),
 ('W', '000004', 'CHT', '找不到此代碼！%s'),
 ('W', '000014', 'CHT', '主程式傳入的條件欄位不存在或不被支援，條件已忽略！'),
 ('R', '100235', 'CHT', '請檢查頁尾代碼。'),
 ('R', '100236', 'CHT', '請檢查簽核代碼。'),
 ('R', '200235', 'CHT', '條件方案開啟失敗！'),
 ('E', '000001', 'ENG', 'No such record! %s'),
 ('E', '000005', 'ENG', 'Invalid date, please enter it again! %s'),
 ('E', '000006', 'ENG', 'Cannot connect to the application server, please check the server settings!'),
 ('E', '000013', 'ENG', 'The job could not be submitted: %s'),
 ('E', '000015', 'ENG', 'Cannot read the registry: the client settings are missing!'),
 ('E', '000016', 'ENG', 'No application server host name has been set!'),
 ('E', '000030', 'ENG', 'Cannot get the report conditions! %s'),
 ('E', '000036', 'ENG', 'This window does not belong to the program and cannot run!'),
 ('E', '000037', 'ENG', 'This field is required!'),
 ('E', '000038', 'ENG', 'The main program passed too few parameters; cannot run!'),
 ('E', '100082', 'ENG', '%s cannot be earlier than %s!'),
 ('I', '000003', 'ENG', 'No environment or conditions: no job can be made!'),
 ('I', '000004', 'ENG', 'Job submitted: %s'),
 ('I', '000005', 'ENG', 'Please choose at least one output! %s'),
 ('I', '000008', 'ENG', 'Press F2 to choose a valid code.'),
 ('I', '000009', 'ENG', 'Scheduled date or time'),
 ('I', '000010', 'ENG', 'is not in a valid format.'),
 ('I', '000011', 'ENG', 'Cannot get the print date.'),
 ('W', '000002', 'ENG', '%s has the wrong size: %d items expected, %d found!'),
 ('W', '000003', 'ENG', '%s is incomplete: %d items, item %d is blank!'),
 ('W', '000004', 'ENG', 'Code not found! %s'),
 ('W', '000014', 'ENG', 'A condition field passed by the main program does not exist or is not supported; the condition was ignored!'),
 ('R', '100235', 'ENG', 'Please check the footer code.'),
 ('R', '100236', 'ENG', 'Please check the sign-off code.'),
 ('R', '200235', 'ENG', 'The condition scheme could not be opened!');

INSERT INTO SYSPARAM VALUES
 ('KVX001', 'Sys001', '1'),
 ('KVX001', 'Sys002', '/'),
 ('KVX001', 'KVX002', '华东精密机械有限公司'),
 ('KVX001', 'SYS007', '按材质分类'),
 ('KVX001', 'SYS008', '按用途分类'),
 ('KVX001', 'SYS009', '按供应商分类'),
 ('KVX001', 'SYS010', '按仓库分类'),
 ('KVX001', 'SYS026', '1'),
 ('KVX001', 'SYS181', 'Y'),
 ('KVX002', 'Sys001', '4'),
 ('KVX002', 'Sys002', '.'),
 ('KVX002', 'KVX002', '华南电子元件厂'),
 ('KVX002', 'SYS026', '2'),
 ('KVX002', 'SYS181', 'N');

INSERT INTO ADMMB VALUES
 ('KTVR08', '生产入库单报表', 'KTV', 'N', 'Y', '870401', '生产管理-报表', 'Production Receipt Report'),
 ('KTVR07', '生产领料单报表', 'KTV', 'N', 'N', '870401', '生产管理-报表', 'Material Issue Report'),
 ('KTVB02', '生产入库单维护', 'KTV', 'Y', 'N', '870401', '生产管理-单据', 'Production Receipt Entry');

INSERT INTO CMSMS VALUES
 ('1', 'F01', '标准页尾', '制表：', '审核：', '核准：'),
 ('1', 'F02', '仓库页尾', '仓管员：', '质检员：', '主管：'),
 ('2', 'S01', '标准签核', '经办人', '部门主管', '厂长'),
 ('2', 'S02', '财务签核', '会计', '财务主管', '总经理');

INSERT INTO CMSMT VALUES
 ('KTVR08', 'F01', 'Y', '标准页尾', '制表：', '审核：', '核准：', 'S01', 'N', '标准签核', '经办人', '部门主管', '厂长');

INSERT INTO CMSMA VALUES ('WebReportSite', 'http://127.0.0.1:8088/webreport');

INSERT INTO CMSMB VALUES
 ('01', '一厂（总装）', '江苏省苏州市工业园区星湖街 88 号'),
 ('02', '二厂（机加工）', '江苏省苏州市吴中区东吴北路 16 号'),
 ('03', '三厂（热处理）', '浙江省嘉兴市南湖区昌盛路 203 号');

INSERT INTO MOCTF VALUES
 ('5801', '20240105001', '20240105', '01', '20240104', 'Y', '齿轮箱总成入库'),
 ('5801', '20240105002', '20240105', '01', '20240105', 'Y', '减速机入库'),
 ('5801', '20240112001', '20240112', '02', '20240111', 'N', '传动轴半成品'),
 ('5802', '20240118001', '20240118', '02', '20240118', 'Y', '法兰盘外协回厂'),
 ('5802', '20240122001', '20240122', '03', '20240120', 'V', '作废：重复录入'),
 ('5801', '20240131001', '20240131', '03', '20240130', 'N', '淬火齿轮入库');

INSERT INTO KVXMA VALUES
 ('DS', '系统管理员', '13800000000', 'admin@example.com'),
 ('ZHANGW', '张伟', '13912345678', 'zhangwei@example.com'),
 ('LIN', '林小红', '13787654321', 'linxh@example.com'),
 ('WANGQ', '王强', '', 'wangq@example.com');

INSERT INTO KVXINTMA VALUES
 ('StartupPortal', '通知人来源：Y 为 Portal 用户', 'N'),
 ('Portal WS', 'Portal Web 服务地址', '');

INSERT INTO GENES VALUES
 ('本月入库', 'DS', 'KTVR08'),
 ('一厂未审核', 'DS', 'KTVR08');

INSERT INTO PHRASES VALUES
 ('DS', 1, '请于月底前完成入库核对'),
 ('DS', 2, '急件，优先处理'),
 ('ZHANGW', 1, '依生产计划入库');

INSERT INTO FILELIST VALUES
 ('ktvr08s.so', '2024-01-15 08:30:00', '\\appserver\kvx\bin\KTVR08S.so');

INSERT INTO INVMB VALUES
 ('10-GB-0001', '齿轮箱总成', 'GB-200 速比 1:20', '台', 'F'),
 ('10-GB-0002', '齿轮箱总成', 'GB-350 速比 1:35', '台', 'F'),
 ('10-RD-0010', '蜗轮减速机', 'RV-63 输入轴 19 mm', '台', 'F'),
 ('20-SH-0101', '传动轴', '45# 钢 φ40×620', '根', 'F'),
 ('20-SH-0102', '花键轴', '40Cr φ35×480', '根', 'F'),
 ('20-FL-0201', '法兰盘', 'DN100 PN16', '件', 'F'),
 ('20-FL-0202', '法兰盘', 'DN150 PN16', '件', 'F'),
 ('20-GR-0301', '淬火齿轮', 'm3 z=42 HRC58', '件', 'F'),
 ('20-GR-0302', '淬火齿轮', 'm4 z=36 HRC58', '件', 'F'),
 ('30-BR-0401', '轴承座', 'UCP208', '件', 'F'),
 ('E9-GB-0901', '试制齿轮箱', 'GB-500 样机', '台', 'E'),
 ('E9-SH-0902', '试制空心轴', 'φ60 样件', '根', 'E'),
 ('E9-GR-0903', '试制斜齿轮', 'm5 z=28 螺旋角 15°', '件', 'E'),
 ('E9-FL-0904', '试制轻量化法兰', '铝合金 DN100', '件', 'E');

INSERT INTO MOCTG VALUES
 ('5801', '20240105001', '0001', '10-GB-0001', 'W01', 12, ''),
 ('5801', '20240105001', '0002', '10-GB-0002', 'W01', 8, ''),
 ('5801', '20240105001', '0003', 'E9-GB-0901', 'W09', 1, '样机送检'),
 ('5801', '20240105001', '0004', '30-BR-0401', 'W02', 40, ''),
 ('5801', '20240105002', '0001', '10-RD-0010', 'W01', 25, ''),
 ('5801', '20240105002', '0002', '20-SH-0102', 'W02', 60, ''),
 ('5801', '20240105002', '0003', '30-BR-0401', 'W02', 30, '补足上批短缺'),
 ('5801', '20240112001', '0001', '20-SH-0101', 'W03', 120, ''),
 ('5801', '20240112001', '0002', '20-SH-0102', 'W03', 80, ''),
 ('5801', '20240112001', '0003', 'E9-SH-0902', 'W09', 4, '试制件'),
 ('5801', '20240112001', '0004', '20-SH-0101', 'W03', 15.5, '尾数'),
 ('5802', '20240118001', '0001', '20-FL-0201', 'W04', 200, ''),
 ('5802', '20240118001', '0002', '20-FL-0202', 'W04', 150, ''),
 ('5802', '20240118001', '0003', 'E9-FL-0904', 'W09', 6, '外协试制'),
 ('5802', '20240118001', '0004', '20-FL-0201', 'W05', 24, '待检区'),
 ('5802', '20240122001', '0001', '20-FL-0201', 'W04', 200, '重复录入'),
 ('5802', '20240122001', '0002', '20-FL-0202', 'W04', 150, '重复录入'),
 ('5801', '20240131001', '0001', '20-GR-0301', 'W06', 300, ''),
 ('5801', '20240131001', '0002', '20-GR-0302', 'W06', 240, ''),
 ('5801', '20240131001', '0003', 'E9-GR-0903', 'W09', 12, '试制'),
 ('5801', '20240131001', '0004', '20-GR-0301', 'W06', 36, '返修后入库'),
 ('5801', '20240131001', '0005', '30-BR-0401', 'W02', 10, '');
