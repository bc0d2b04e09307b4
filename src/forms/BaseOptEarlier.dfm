inherited frmBaseOpt: TfrmBaseOpt
  Width = 538
  Height = 423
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
        Height = 17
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
    object grpAlarm: TGroupBox
      Left = 8
      Top = 155
      Width = 140
      Height = 50
      Caption = '通知方式'
      TabOrder = 3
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
    end
  end
  inherited Panel1: TPanel
    inherited btnOk: TBitBtn
      Left = 352
    end
    inherited btnCancel: TBitBtn
      Left = 448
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
      Enabled = False
      OnClick = btnPeriodClick
    end
    object btnSpd: TSpeedButton
      Left = 427
      Top = 9
      Width = 13
      Height = 25
      Caption = '▼'
      OnClick = btnSpdClick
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
