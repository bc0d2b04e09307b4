inherited frmBaseRpt: TfrmBaseRpt
  Caption = 'frmBaseRpt'
  OnCreate = FormCreate
  OnShow = FormShow
  inherited pgOption: TExtPageControl
    inherited tsOption2: TTabSheet
    object lblDateType: TDBLabel
      Left = 224
      Top = 9
      Width = 52
      Height = 13
      Caption = '日期类型'
      FocusControl = cboDateType
    end
    object cboDateType: TComboBox
      Left = 280
      Top = 5
      Width = 150
      Height = 21
      Style = csDropDownList
      ItemIndex = 0
      Items.Strings = (
        '公历 YYYYMMDD'
        '公历 MMDDYYYY'
        '公历 DDMMYYYY'
        '民国年 YYMMDD'
        '民国年 YYYMMDD')
      TabOrder = 1
    end
    object grpGenType: TGroupBox
      Left = 242
      Top = 31
      Width = 146
      Height = 62
      Hint = '信息生成的类型'
      Caption = '报表生成选项'
      TabOrder = 3
      object chkView: TBitCheckBox
        Left = 8
        Top = 13
        Width = 130
        Height = 15
        Hint = '生成报表档'
        Caption = '生成报表'
        Checked = True
        TabOrder = 0
        OnClick = chkViewClick
      end
      object chkHTML: TBitCheckBox
        Left = 8
        Top = 28
        Width = 130
        Height = 15
        Hint = '直接生成HTML'
        Caption = '可供网页浏览'
        TabOrder = 1
        OnClick = chkViewClick
      end
      object chkDirectPrint: TBitCheckBox
        Left = 8
        Top = 43
        Width = 130
        Height = 15
        Caption = '直接打印'
        Enabled = False
        TabOrder = 2
        OnClick = chkViewClick
      end
      object chkPDF: TBitCheckBox
        Left = 130
        Top = 13
        Width = 52
        Height = 15
        Hint = '生成可打印的 PDF 文件'
        Caption = 'PDF'
        TabOrder = 3
        OnClick = chkViewClick
      end
      object chkXLSX: TBitCheckBox
        Left = 130
        Top = 28
        Width = 52
        Height = 15
        Hint = '生成电子表格 XLSX 文件'
        Caption = 'XLSX'
        TabOrder = 4
        OnClick = chkViewClick
      end
    end
    object grpNote: TGroupBox
      Left = 8
      Top = 152
      Width = 420
      Height = 99
      Caption = '页脚'
      TabOrder = 5
      object lblNoteID: TDBLabel
        Left = 22
        Top = 16
        Width = 36
        Height = 13
        Caption = '编号'
        FocusControl = edNoteID
      end
      object edNoteID: TEdit
        Left = 53
        Top = 12
        Width = 65
        Height = 21
        Hint = '[F2]页脚信息查询'
        MaxLength = 6
        TabOrder = 0
        OnEnter = edNoteIDEnter
        OnExit = edNoteIDExit
      end
      object btnNote: TF2Button
        Left = 120
        Top = 11
        Width = 23
        Height = 23
        Hint = '页脚信息查询'
        GlyphIndex = 81
        F2Control = edNoteID
        Gap = 2
      end
      object lblNote1: TDBLabel
        Left = 10
        Top = 39
        Width = 36
        Height = 13
        Caption = '页脚一'
        FocusControl = edNote1
      end
      object lblNote2: TDBLabel
        Left = 10
        Top = 59
        Width = 36
        Height = 13
        Caption = '页脚二'
        FocusControl = edNote2
      end
      object lblNote3: TDBLabel
        Left = 10
        Top = 79
        Width = 36
        Height = 13
        Caption = '页脚三'
        FocusControl = edNote3
      end
      object edNote1: TEdit
        Left = 53
        Top = 34
        Width = 365
        Height = 21
        MaxLength = 255
        TabOrder = 2
      end
      object edNote2: TEdit
        Left = 53
        Top = 54
        Width = 365
        Height = 21
        MaxLength = 255
        TabOrder = 3
      end
      object edNote3: TEdit
        Left = 53
        Top = 74
        Width = 365
        Height = 21
        MaxLength = 255
        TabOrder = 4
      end
      object chkNoteEPPrint: TBitCheckBox
        Left = 148
        Top = 15
        Width = 261
        Height = 17
        Caption = '每页打印页脚'
        TabOrder = 1
      end
    end
    object grpSignIn: TGroupBox
      Left = 8
      Top = 256
      Width = 420
      Height = 99
      Caption = '签核'
      TabOrder = 6
      object lblSignInID: TDBLabel
        Left = 22
        Top = 16
        Width = 36
        Height = 13
        Caption = '编号'
        FocusControl = edSignInID
      end
      object edSignInID: TEdit
        Left = 53
        Top = 12
        Width = 65
        Height = 21
        Hint = '[F2]签核信息查询'
        MaxLength = 6
        TabOrder = 0
        OnEnter = edNoteIDEnter
        OnExit = edSignInIDExit
      end
      object btnSignIn: TF2Button
        Left = 120
        Top = 11
        Width = 23
        Height = 23
        Hint = '签核信息查询'
        GlyphIndex = 81
        F2Control = edSignInID
        Gap = 2
      end
      object lblSignIn1: TDBLabel
        Left = 9
        Top = 38
        Width = 36
        Height = 13
        Caption = '签核一'
        FocusControl = edSignIn1
      end
      object lblSignIn2: TDBLabel
        Left = 9
        Top = 58
        Width = 36
        Height = 13
        Caption = '签核二'
        FocusControl = edSignIn2
      end
      object lblSignIn3: TDBLabel
        Left = 9
        Top = 78
        Width = 36
        Height = 13
        Caption = '签核三'
        FocusControl = edSignIn3
      end
      object edSignIn1: TEdit
        Left = 53
        Top = 34
        Width = 365
        Height = 21
        MaxLength = 255
        TabOrder = 2
      end
      object edSignIn2: TEdit
        Left = 53
        Top = 54
        Width = 365
        Height = 21
        MaxLength = 255
        TabOrder = 3
      end
      object edSignIn3: TEdit
        Left = 53
        Top = 74
        Width = 365
        Height = 21
        MaxLength = 255
        TabOrder = 4
      end
      object chkSignInEPPrint: TBitCheckBox
        Left = 148
        Top = 16
        Width = 261
        Height = 17
        Caption = '每页打印签核'
        TabOrder = 1
      end
    end
    end
  end
  inherited Panel1: TPanel
    inherited btnOk: TBitBtn
      Hint = '后台处理'
      Caption = '后台处理'
    end
    inherited btnPeriod: TSpeedButton
      OnClick = btnPeriodClick
    end
    object btnQuery: TBitBtn
      Left = 318
      Top = 9
      Width = 75
      Height = 25
      Hint = '直接查询'
      Caption = '直接查询'
      Font.Height = -13
      Font.Name = '宋体'
      TabOrder = 2
      OnClick = btnQueryClick
    end
    object btnDesign: TBitBtn
      Left = 238
      Top = 9
      Width = 75
      Height = 25
      Caption = '设计报表'
      Font.Height = -13
      Font.Name = '宋体'
      TabOrder = 3
      OnClick = btnDesignClick
    end
    object btnWebDesign: TBitBtn
      Left = 98
      Top = 9
      Width = 75
      Height = 25
      Caption = 'web报表'
      Font.Height = -13
      Font.Name = '宋体'
      TabOrder = 4
      OnClick = btnWebDesignClick
    end
  end
end
