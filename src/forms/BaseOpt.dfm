inherited frmBaseOpt: TfrmBaseOpt
  Width = 587
  Height = 456
  Caption = 'frmBaseOpt'
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  OnShow = FormShow
  inherited pnlCondition: TPanel
    inherited ToolBar1: TToolBar
      inherited btnInsert: TToolButton
        OnClick = btnInsertClick
      end
    end
  end
  inherited pgOption: TExtPageControl
    inherited tsOption2: TTabSheet
    object grpGenTime: TGroupBox
      Left = 8
      Top = 41
      Width = 220
      Height = 115
      Caption = '生成时间'
      TabOrder = 1
      object rdoRealTime: TQvRadioButton
        Left = 5
        Top = 12
        Width = 200
        Height = 17
        Hint = '信息需要立即生成'
        Caption = '实时生成信息'
        TabOrder = 0
        OnClick = rdoQueueClick
      end
      object rdoQueue: TQvRadioButton
        Left = 5
        Top = 28
        Width = 200
        Height = 16
        Hint = '排入工作队列等候运行'
        Caption = '放入工作队列'
        Checked = True
        TabOrder = 1
        OnClick = rdoQueueClick
      end
      object rdoExceptTime: TQvRadioButton
        Left = 5
        Top = 43
        Width = 200
        Height = 17
        Hint = '按设置时间生成报表'
        Caption = '在下列时间生成信息'
        TabOrder = 2
        OnClick = rdoExceptTimeClick
      end
      object pnlTime: TPanel
        Left = 15
        Top = 60
        Width = 200
        Height = 50
        BevelOuter = bvNone
        Enabled = False
        TabOrder = 3
        object lblHour: TLabel
          Left = 36
          Top = 32
          Width = 12
          Height = 13
          Caption = '时'
        end
        object lblMin: TLabel
          Left = 100
          Top = 32
          Width = 12
          Height = 13
          Caption = '分'
        end
        object lblSec: TLabel
          Left = 165
          Top = 32
          Width = 12
          Height = 13
          Caption = '秒'
        end
        object edDate: TMaskEdit
          Left = 1
          Top = 1
          Width = 85
          Height = 21
          Hint = '[F2]日期快手'
          TabOrder = 0
          OnEnter = edDateEnter
          OnExit = edDateExit
        end
        object btnDate: TF2Button
          Left = 88
          Top = 1
          Width = 21
          Height = 21
          Hint = '日期快手'
          GlyphIndex = 9
          Flat = True
          F2Control = edDate
          Gap = 2
        end
        object edHour: TQvSpinEdit
          Left = 1
          Top = 27
          Width = 34
          Height = 22
          Hint = '时间: 时'
          MaxLength = 2
          MaxValue = 23
          MinValue = 0
          TabOrder = 1
          Value = 0
        end
        object edMin: TQvSpinEdit
          Left = 64
          Top = 27
          Width = 34
          Height = 22
          Hint = '时间: 分'
          MaxLength = 2
          MaxValue = 59
          MinValue = 0
          TabOrder = 2
          Value = 0
        end
        object edSec: TQvSpinEdit
          Left = 130
          Top = 27
          Width = 34
          Height = 22
          Hint = '时间: 秒'
          MaxLength = 2
          MaxValue = 59
          MinValue = 0
          TabOrder = 3
          Value = 0
        end
      end
    end
    object chkNotify: TBitCheckBox
      Left = 10
      Top = 162
      Width = 97
      Height = 17
      Caption = '完成后通知'
      TabOrder = 2
      OnClick = chkNotifyClick
    end
    object btnNotify: TF2Button
      Left = 108
      Top = 156
      Width = 21
      Height = 21
      Hint = '选择需要通知的用户'
      Enabled = False
      Flat = True
      OnClick = btnNotifyClick
    end
    object grpAlarm: TGroupBox
      Left = 8
      Top = 155
      Width = 140
      Height = 50
      Caption = '通知方式'
      TabOrder = 3
      Visible = False
      object chkAlarm: TCheckBox
        Left = 8
        Top = 14
        Width = 120
        Height = 17
        Caption = '显示讯息'
        TabOrder = 0
      end
      object chkQvPager: TCheckBox
        Left = 8
        Top = 30
        Width = 120
        Height = 17
        Caption = 'B.B.CALL'
        TabOrder = 1
      end
    end
    end
    object tsPeriodOption: TTabSheet
      Caption = '周期性设置'
      TabVisible = False
      OnShow = tsPeriodOptionShow
      object lblPeriod1: TLabel
        Left = 16
        Top = 12
        Width = 48
        Height = 13
        Caption = '运行时间'
      end
      object lblPeriodHour: TLabel
        Left = 120
        Top = 12
        Width = 12
        Height = 13
        Caption = '时'
      end
      object lblPeriodMin: TLabel
        Left = 186
        Top = 12
        Width = 12
        Height = 13
        Caption = '分'
      end
      object sePeriodHour: TQvSpinEdit
        Left = 76
        Top = 8
        Width = 42
        Height = 22
        Hint = '时间: 时'
        MaxLength = 2
        MaxValue = 23
        MinValue = 0
        TabOrder = 0
        Value = 0
        OnExit = sePeriodHourExit
      end
      object sePeriodMin: TQvSpinEdit
        Left = 142
        Top = 8
        Width = 42
        Height = 22
        Hint = '时间: 分'
        MaxLength = 2
        MaxValue = 59
        MinValue = 0
        TabOrder = 1
        Value = 0
        OnExit = sePeriodHourExit
      end
      object gbCycleStyle: TGroupBox
        Left = 8
        Top = 34
        Width = 512
        Height = 96
        Caption = '循环模式'
        TabOrder = 2
        object rdoEveryday: TRadioButton
          Left = 10
          Top = 16
          Width = 80
          Height = 17
          Caption = '每天'
          Checked = True
          TabOrder = 0
          OnClick = rdoEverydayClick
        end
        object rdoEveryWeek: TRadioButton
          Left = 10
          Top = 34
          Width = 80
          Height = 17
          Caption = '每周'
          TabOrder = 1
          OnClick = rdoEveryWeekClick
        end
        object rdoEveryMonth: TRadioButton
          Left = 10
          Top = 52
          Width = 80
          Height = 17
          Caption = '每月'
          TabOrder = 2
          OnClick = rdoEveryMonthClick
        end
        object rbEveryHour: TRadioButton
          Left = 10
          Top = 70
          Width = 80
          Height = 17
          Caption = '每小时'
          TabOrder = 3
          OnClick = rbEveryHourClick
        end
        object pnDay: TPanel
          Left = 110
          Top = 13
          Width = 200
          Height = 28
          BevelOuter = bvNone
          TabOrder = 4
          object lblDay1: TLabel
            Left = 4
            Top = 7
            Width = 12
            Height = 13
            Caption = '每'
          end
          object lblDay2: TLabel
            Left = 90
            Top = 7
            Width = 12
            Height = 13
            Caption = '天'
          end
          object meDay: TQvSpinEdit
            Left = 40
            Top = 3
            Width = 46
            Height = 22
            MaxLength = 3
            MaxValue = 999
            MinValue = 1
            TabOrder = 0
            Value = 1
            OnExit = meDayExit
          end
        end
        object pnWeek: TPanel
          Left = 110
          Top = 13
          Width = 300
          Height = 28
          BevelOuter = bvNone
          TabOrder = 5
          Visible = False
          object lblWeek1: TLabel
            Left = 4
            Top = 7
            Width = 60
            Height = 13
            Caption = ' 重复于每'
          end
          object lblWeek2: TLabel
            Left = 114
            Top = 7
            Width = 24
            Height = 13
            Caption = '周的'
          end
          object meWeek: TQvSpinEdit
            Left = 66
            Top = 3
            Width = 44
            Height = 22
            MaxLength = 2
            MaxValue = 99
            MinValue = 1
            TabOrder = 0
            Value = 1
            OnExit = meDayExit
          end
          object cboDayofWeek: TComboBox
            Left = 142
            Top = 3
            Width = 80
            Height = 21
            Style = csDropDownList
            Items.Strings = (
              '星期日'
              '星期一'
              '星期二'
              '星期三'
              '星期四'
              '星期五'
              '星期六')
            ItemIndex = 0
            TabOrder = 1
          end
        end
        object pnMonth: TPanel
          Left = 110
          Top = 13
          Width = 390
          Height = 54
          BevelOuter = bvNone
          TabOrder = 6
          Visible = False
          object lblMonth1: TLabel
            Left = 112
            Top = 7
            Width = 36
            Height = 13
            Caption = '个月的'
          end
          object lblMonth2: TLabel
            Left = 228
            Top = 7
            Width = 12
            Height = 13
            Caption = '日'
          end
          object lblMonth3: TLabel
            Left = 112
            Top = 33
            Width = 36
            Height = 13
            Caption = '个月的'
          end
          object rdomonth_1: TRadioButton
            Left = 4
            Top = 5
            Width = 56
            Height = 17
            Caption = '每'
            Checked = True
            TabOrder = 0
            OnClick = rdomonth_1Click
          end
          object meMonth_M1: TQvSpinEdit
            Left = 62
            Top = 3
            Width = 46
            Height = 22
            MaxLength = 2
            MaxValue = 99
            MinValue = 1
            TabOrder = 1
            Value = 1
            OnExit = meDayExit
          end
          object meMonth_D: TQvSpinEdit
            Left = 178
            Top = 3
            Width = 46
            Height = 22
            MaxLength = 2
            MaxValue = 31
            MinValue = 1
            TabOrder = 2
            Value = 1
            OnExit = meMonth_DExit
          end
          object rdomonth_2: TRadioButton
            Left = 4
            Top = 31
            Width = 56
            Height = 17
            Caption = '每'
            TabOrder = 3
            OnClick = rdomonth_2Click
          end
          object meMonth_M2: TQvSpinEdit
            Left = 62
            Top = 29
            Width = 46
            Height = 22
            MaxLength = 2
            MaxValue = 99
            MinValue = 1
            TabOrder = 4
            Value = 1
            OnExit = meDayExit
          end
          object cbo1Month_M2: TComboBox
            Left = 178
            Top = 29
            Width = 96
            Height = 21
            Style = csDropDownList
            Items.Strings = (
              '第 1 个'
              '第 2 个'
              '第 3 个'
              '第 4 个'
              '最后')
            ItemIndex = 0
            TabOrder = 5
          end
          object cbo2Month_M2: TComboBox
            Left = 278
            Top = 29
            Width = 100
            Height = 21
            Style = csDropDownList
            Items.Strings = (
              '星期日'
              '星期一'
              '星期二'
              '星期三'
              '星期四'
              '星期五'
              '星期六')
            ItemIndex = 0
            TabOrder = 6
          end
        end
        object pnEveryHour: TPanel
          Left = 103
          Top = 70
          Width = 260
          Height = 24
          BevelOuter = bvNone
          TabOrder = 7
          Visible = False
          object lblEveryHour1: TLabel
            Left = 4
            Top = 5
            Width = 24
            Height = 13
            Caption = '每隔'
          end
          object lblEveryHour2: TLabel
            Left = 108
            Top = 5
            Width = 96
            Height = 13
            Caption = '小时处理一次数据'
          end
          object edEveryHour: TQvEdit
            Left = 40
            Top = 1
            Width = 64
            Height = 21
            MaxLength = 6
            TabOrder = 0
            OnExit = edEveryHourExit
            OnKeyPress = edEveryHourKeyPress
          end
        end
      end
      object gbCycleRang: TGroupBox
        Left = 8
        Top = 134
        Width = 512
        Height = 72
        Caption = '循环范围'
        TabOrder = 3
        object lblPeriod11: TLabel
          Left = 10
          Top = 20
          Width = 48
          Height = 13
          Caption = '开始日期'
        end
        object lblCycleRang2: TLabel
          Left = 304
          Top = 32
          Width = 48
          Height = 13
          Caption = '次后退出'
        end
        object meStartDate: TMaskEdit
          Left = 62
          Top = 16
          Width = 85
          Height = 21
          TabOrder = 0
        end
        object btnStartDate: TF2Button
          Left = 149
          Top = 16
          Width = 21
          Height = 21
          GlyphIndex = 9
          Flat = True
          F2Control = meStartDate
          Gap = 2
        end
        object rbCycleRang_1: TRadioButton
          Left = 190
          Top = 12
          Width = 120
          Height = 17
          Caption = '没有退出日期'
          Checked = True
          TabOrder = 1
          OnClick = rbCycleRang_1Click
        end
        object rbCycleRang_2: TRadioButton
          Left = 190
          Top = 30
          Width = 60
          Height = 17
          Caption = '在反复'
          TabOrder = 2
          OnClick = rbCycleRang_2Click
        end
        object meCycleRang_2: TQvSpinEdit
          Left = 252
          Top = 28
          Width = 48
          Height = 20
          MaxLength = 3
          MaxValue = 999
          MinValue = 1
          TabOrder = 3
          Value = 1
          OnChange = meCycleRang_2Change
          OnExit = meDayExit
        end
        object rbCycleRang_3: TRadioButton
          Left = 190
          Top = 49
          Width = 76
          Height = 17
          Caption = '退出日期'
          TabOrder = 4
          OnClick = rbCycleRang_3Click
        end
        object meEndDate: TMaskEdit
          Left = 268
          Top = 47
          Width = 85
          Height = 21
          TabOrder = 5
          OnChange = meEndDateChange
          OnExit = meEndDateExit
        end
        object btnEndDate: TF2Button
          Left = 355
          Top = 47
          Width = 21
          Height = 21
          GlyphIndex = 9
          Flat = True
          F2Control = meEndDate
          Gap = 2
        end
      end
      object gbDynamicFields: TGroupBox
        Left = 8
        Top = 210
        Width = 512
        Height = 100
        Caption = '变动字段'
        TabOrder = 4
        object lblCondition1: TLabel
          Left = 6
          Top = 20
          Width = 48
          Height = 13
          Caption = '   条件:'
        end
        object cbocondition: TComboBox
          Left = 58
          Top = 16
          Width = 200
          Height = 21
          Style = csDropDownList
          TabOrder = 0
          OnChange = cboconditionChange
        end
        object pnSp: TPanel
          Left = 6
          Top = 40
          Width = 500
          Height = 56
          BevelOuter = bvNone
          TabOrder = 1
          object lblSpRun_B: TLabel
            Left = 104
            Top = 6
            Width = 78
            Height = 13
            Caption = '=预定运行日'
          end
          object lblSpDays_B: TLabel
            Left = 436
            Top = 6
            Width = 12
            Height = 13
            Caption = '天'
          end
          object lblSpRun_E: TLabel
            Left = 104
            Top = 34
            Width = 78
            Height = 13
            Caption = '=预定运行日'
          end
          object lblSpDays_E: TLabel
            Left = 436
            Top = 34
            Width = 12
            Height = 13
            Caption = '天'
          end
          object spChangeDate_B: TBitCheckBox
            Left = 2
            Top = 4
            Width = 101
            Height = 17
            Caption = '变动起始日期'
            TabOrder = 0
            OnClick = spChangeDate_BClick
          end
          object seDay_B1: TQvSpinEdit
            Left = 180
            Top = 2
            Width = 46
            Height = 22
            Enabled = False
            MaxLength = 3
            MaxValue = 99
            MinValue = -99
            TabOrder = 1
            Value = 0
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
            OnExit = seDay_B1Exit
          end
          object cboDay_B1: TComboBox
            Left = 230
            Top = 2
            Width = 50
            Height = 21
            Style = csDropDownList
            Enabled = False
            Items.Strings = (
              '周'
              '月')
            ItemIndex = 0
            TabOrder = 2
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
          end
          object cboDay_B2: TComboBox
            Left = 282
            Top = 2
            Width = 96
            Height = 21
            Style = csDropDownList
            Enabled = False
            Items.Strings = (
              '加/减'
              '第一天'
              '最后一天')
            ItemIndex = 0
            TabOrder = 3
            OnChange = cboDay_B2Change
            OnEnter = seDay_B1Enter
          end
          object seDay_B2: TQvSpinEdit
            Left = 382
            Top = 2
            Width = 50
            Height = 22
            Enabled = False
            MaxLength = 4
            MaxValue = 999
            MinValue = -999
            TabOrder = 4
            Value = 0
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
            OnExit = seDay_B1Exit
          end
          object spChangeDate_E: TBitCheckBox
            Left = 2
            Top = 32
            Width = 101
            Height = 17
            Caption = '变动截止日期'
            TabOrder = 5
            OnClick = spChangeDate_EClick
          end
          object seDay_E1: TQvSpinEdit
            Left = 180
            Top = 30
            Width = 46
            Height = 22
            Enabled = False
            MaxLength = 3
            MaxValue = 99
            MinValue = -99
            TabOrder = 6
            Value = 0
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
            OnExit = seDay_B1Exit
          end
          object cboDay_E1: TComboBox
            Left = 230
            Top = 30
            Width = 50
            Height = 21
            Style = csDropDownList
            Enabled = False
            Items.Strings = (
              '周'
              '月')
            ItemIndex = 0
            TabOrder = 7
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
          end
          object cboDay_E2: TComboBox
            Left = 282
            Top = 30
            Width = 96
            Height = 21
            Style = csDropDownList
            Enabled = False
            Items.Strings = (
              '加/减'
              '第一天'
              '最后一天')
            ItemIndex = 0
            TabOrder = 8
            OnChange = cboDay_E2Change
            OnEnter = seDay_B1Enter
          end
          object seDay_E2: TQvSpinEdit
            Left = 382
            Top = 30
            Width = 50
            Height = 22
            Enabled = False
            MaxLength = 4
            MaxValue = 999
            MinValue = -999
            TabOrder = 9
            Value = 0
            OnChange = seDay_B1Change
            OnEnter = seDay_B1Enter
            OnExit = seDay_B1Exit
          end
        end
        object pnEdit: TPanel
          Left = 6
          Top = 40
          Width = 500
          Height = 28
          BevelOuter = bvNone
          TabOrder = 2
          object lblEdRun: TLabel
            Left = 104
            Top = 6
            Width = 78
            Height = 13
            Caption = '=预定运行日'
          end
          object lblEdDays: TLabel
            Left = 436
            Top = 6
            Width = 12
            Height = 13
            Caption = '天'
          end
          object edChangeDate: TBitCheckBox
            Left = 2
            Top = 4
            Width = 96
            Height = 17
            Caption = '变动日期'
            TabOrder = 0
            OnClick = edChangeDateClick
          end
          object seDay1: TQvSpinEdit
            Left = 180
            Top = 2
            Width = 46
            Height = 22
            Enabled = False
            MaxLength = 3
            MaxValue = 99
            MinValue = -99
            TabOrder = 1
            Value = 0
            OnChange = seDay1Change
            OnEnter = seDay1Enter
            OnExit = seDay_B1Exit
          end
          object cboDay1: TComboBox
            Left = 230
            Top = 2
            Width = 50
            Height = 21
            Style = csDropDownList
            Enabled = False
            Items.Strings = (
              '周'
              '月')
            ItemIndex = 0
            TabOrder = 2
            OnChange = seDay1Change
            OnEnter = seDay1Enter
          end
          object cboDay2: TComboBox
            Left = 282
            Top = 2
            Width = 96
            Height = 21
            Style = csDropDownList
            Enabled = False
            Items.Strings = (
              '加/减'
              '第一天'
              '最后一天')
            ItemIndex = 0
            TabOrder = 3
            OnChange = cboDay2Change
            OnEnter = seDay1Enter
          end
          object seDay2: TQvSpinEdit
            Left = 382
            Top = 2
            Width = 50
            Height = 22
            Enabled = False
            MaxLength = 4
            MaxValue = 999
            MinValue = -999
            TabOrder = 4
            Value = 0
            OnChange = seDay1Change
            OnEnter = seDay1Enter
            OnExit = seDay_B1Exit
          end
        end
      end
      object btnPreviewRuns: TButton
        Left = 214
        Top = 6
        Width = 80
        Height = 25
        Hint = '预览以后的运行及其变动日期'
        Caption = '预览'
        TabOrder = 5
        OnClick = btnPreviewRunsClick
      end
      object lblMissedRuns: TLabel
        Left = 300
        Top = 12
        Width = 70
        Height = 13
        Caption = '错过的运行'
      end
      object cboMissedRuns: TComboBox
        Left = 376
        Top = 8
        Width = 144
        Height = 21
        Hint = '服务器未能按时产生的运行如何处理'
        Style = csDropDownList
        Items.Strings = (
          '按服务器设定'
          '逐次补运行'
          '只补运行最近一次'
          '跳过')
        ItemIndex = 0
        TabOrder = 7
      end
      object lbPreviewRuns: TListBox
        Left = 8
        Top = 314
        Width = 512
        Height = 120
        TabOrder = 6
        Visible = False
      end
    end
  end
  inherited Panel1: TPanel
    inherited btnOk: TBitBtn
      Left = 398
      Width = 77
    end
    inherited btnCancel: TBitBtn
      Left = 496
    end
    object btnPeriod: TSpeedButton
      Left = 8
      Top = 9
      Width = 75
      Height = 25
      Hint = '周期性工作设置'
      AllowAllUp = True
      GroupIndex = 1
      Caption = '周期性'
      OnClick = btnPeriodClick
    end
    object btnSpd: TSpeedButton
      Left = 475
      Top = 9
      Width = 13
      Height = 25
      Caption = '▼'
      OnClick = btnSpdClick
    end
    object btnOK02: TBitBtn
      Left = 340
      Top = 9
      Width = 18
      Height = 25
      Visible = False
      OnClick = btnOkClick
      Glyph.Data = {
        4E010000424D4E01000000000000760000002800000012000000120000000100
        040000000000D8000000C40E0000C40E00001000000000000000FF00FF000080
        0000000080000000FF0000000000000000000000000000000000000000000000
        0000000000000000000000000000000000000000000000000000000000000000
        0300200000000000000000000330200000000000000000000333200000000000
        0000033333333000000000000100033333333300000000001110000003333000
        0000000111110000033020000000001110110000030020000000011100011000
        0000200000000110000111000000000000000100000011100000000000000000
        0000011000000000000000000000001100000000000000000000001110000000
        0000000000000001100000000000000000000000100000000000000000000000
        000000000000000000000000000000000000}
    end
    object btnOK01: TBitBtn
      Left = 360
      Top = 9
      Width = 18
      Height = 25
      Visible = False
      Glyph.Data = {
        4E010000424D4E01000000000000760000002800000012000000120000000100
        040000000000D8000000C40E0000C40E00001000000000000000FF00FF000080
        000080000000FFFFFF0000000000000000000000000000000000000000000000
        0000000000000000000000000000000000000000000000000000000000000222
        2222220000000000000002333333320000000000000002333333320000000000
        0000023333333200000000000100023333333200000000001110023333333200
        0000000111110233333332000000001110110222222222000000011100011222
        2222220000000110000111000000000000000100000011100000000000000000
        0000011000000000000000000000001100000000000000000000001110000000
        0000000000000001100000000000000000000000100000000000000000000000
        000000000000000000000000000000000000}
    end
  end
  object pmOKExit: TPopupMenu
    Images = ImageList1
    object miOKExit: TMenuItem
      Caption = '处理后直接退出作业(&C)'
      ImageIndex = 5
      OnClick = miOKExitClick
    end
    object miOKNoExit: TMenuItem
      Caption = '处理后并不退出作业(&B)'
      ImageIndex = 6
      OnClick = miOKNoExitClick
    end
  end
end
