inherited frmGeneCondition: TfrmGeneCondition
  BorderIcons = []
  BorderStyle = bsDialog
  ClientWidth = 492
  ClientHeight = 170
  Position = poOwnerFormCenter
  OnKeyPress = FormKeyPress
  object Label1: TLabel
    Left = 8
    Top = 14
    Caption = '         方案名'
    FocusControl = edConName
  end
  object edConName: TEdit
    Left = 104
    Top = 10
    Width = 160
    Height = 21
    Color = 11534335
    MaxLength = 20
    TabOrder = 0
  end
  object btnOk: TBitBtn
    Left = 324
    Top = 8
    Width = 75
    Height = 25
    Caption = '确定'
    Default = True
    TabOrder = 1
    OnClick = btnOkClick
  end
  object btnCancel: TBitBtn
    Left = 406
    Top = 8
    Width = 75
    Height = 25
    Cancel = True
    Caption = '取消'
    ModalResult = 2
    TabOrder = 2
  end
  object gbDateFields: TGroupBox
    Left = 4
    Top = 40
    Width = 484
    Height = 124
    Caption = '日期字段'
    TabOrder = 3
      object Label2: TLabel
        Left = 8
        Top = 22
        Caption = '      条件'
      end
      object cbodatecondition: TComboBox
        Left = 76
        Top = 18
        Width = 200
        Height = 21
        Style = csDropDownList
        TabOrder = 0
        OnChange = cbodateconditionChange
      end
      object pnSp: TPanel
        Left = 4
        Top = 44
        Width = 476
        Height = 56
        BevelOuter = bvNone
        TabOrder = 1
        object spDate_B: TBitCheckBox
          Left = 4
          Top = 4
          Width = 88
          Height = 17
          Caption = '起始日期'
          TabOrder = 0
          OnClick = spDate_BClick
          OnEnter = seSetDay_B1Enter
        end
        object Label3: TLabel
          Left = 92
          Top = 8
          Caption = '        =预定运行日'
        end
        object seSetDay_B1: TSpinEdit
          Left = 194
          Top = 4
          Width = 44
          Height = 22
          Enabled = False
          MaxLength = 3
          MaxValue = 99
          MinValue = -99
          TabOrder = 1
          Value = 0
          OnChange = seSetDay_B1Change
          OnEnter = seSetDay_B1Enter
          OnExit = seSetDay_B1Exit
        end
        object cboSetDay_B1: TComboBox
          Left = 240
          Top = 4
          Width = 50
          Height = 21
          Style = csDropDownList
          Enabled = False
          Items.Strings = (
            '周'
            '月')
          TabOrder = 2
          OnChange = seSetDay_B1Change
          OnEnter = seSetDay_B1Enter
        end
        object cboSetDay_B2: TComboBox
          Left = 292
          Top = 4
          Width = 96
          Height = 21
          Style = csDropDownList
          Enabled = False
          Items.Strings = (
            '加/减'
            '第一天'
            '最后一天')
          TabOrder = 3
          OnChange = cboSetDay_B2Change
          OnEnter = seSetDay_B1Enter
        end
        object seSetDay_B2: TSpinEdit
          Left = 390
          Top = 4
          Width = 52
          Height = 22
          Enabled = False
          MaxLength = 4
          MaxValue = 999
          MinValue = -999
          TabOrder = 4
          Value = 0
          OnChange = seSetDay_B1Change
          OnEnter = seSetDay_B1Enter
          OnExit = seSetDay_B1Exit
        end
        object Label4: TLabel
          Left = 444
          Top = 8
          Caption = '天'
        end
        object spDate_E: TBitCheckBox
          Left = 4
          Top = 30
          Width = 88
          Height = 17
          Caption = '截止日期'
          TabOrder = 5
          OnClick = spDate_EClick
          OnEnter = seSetDay_B1Enter
        end
        object Label5: TLabel
          Left = 92
          Top = 34
          Caption = '        =预定运行日'
        end
        object seSetDay_E1: TSpinEdit
          Left = 194
          Top = 30
          Width = 44
          Height = 22
          Enabled = False
          MaxLength = 3
          MaxValue = 99
          MinValue = -99
          TabOrder = 6
          Value = 0
          OnChange = seSetDay_B1Change
          OnEnter = seSetDay_B1Enter
          OnExit = seSetDay_B1Exit
        end
        object cboSetDay_E1: TComboBox
          Left = 240
          Top = 30
          Width = 50
          Height = 21
          Style = csDropDownList
          Enabled = False
          Items.Strings = (
            '周'
            '月')
          TabOrder = 7
          OnChange = seSetDay_B1Change
          OnEnter = seSetDay_B1Enter
        end
        object cboSetDay_E2: TComboBox
          Left = 292
          Top = 30
          Width = 96
          Height = 21
          Style = csDropDownList
          Enabled = False
          Items.Strings = (
            '加/减'
            '第一天'
            '最后一天')
          TabOrder = 8
          OnChange = cboSetDay_E2Change
          OnEnter = seSetDay_B1Enter
        end
        object seSetDay_E2: TSpinEdit
          Left = 390
          Top = 30
          Width = 52
          Height = 22
          Enabled = False
          MaxLength = 4
          MaxValue = 999
          MinValue = -999
          TabOrder = 9
          Value = 0
          OnChange = seSetDay_B1Change
          OnEnter = seSetDay_B1Enter
          OnExit = seSetDay_B1Exit
        end
        object Label6: TLabel
          Left = 444
          Top = 34
          Caption = '天'
        end
      end
      object pnEdit: TPanel
        Left = 4
        Top = 44
        Width = 476
        Height = 30
        BevelOuter = bvNone
        TabOrder = 2
        object edSetDate: TBitCheckBox
          Left = 4
          Top = 4
          Width = 88
          Height = 17
          Caption = '变动日期'
          TabOrder = 0
          OnClick = edSetDateClick
          OnEnter = seSetDay1Enter
        end
        object Label7: TLabel
          Left = 92
          Top = 8
          Caption = '        =预定运行日'
        end
        object seSetDay1: TSpinEdit
          Left = 194
          Top = 4
          Width = 44
          Height = 22
          Enabled = False
          MaxLength = 3
          MaxValue = 99
          MinValue = -99
          TabOrder = 1
          Value = 0
          OnChange = seSetDay1Change
          OnEnter = seSetDay1Enter
          OnExit = seSetDay1Exit
        end
        object cboSetDay1: TComboBox
          Left = 240
          Top = 4
          Width = 50
          Height = 21
          Style = csDropDownList
          Enabled = False
          Items.Strings = (
            '周'
            '月')
          TabOrder = 2
          OnChange = cboSetDay1Change
          OnEnter = seSetDay1Enter
        end
        object cboSetDay2: TComboBox
          Left = 292
          Top = 4
          Width = 96
          Height = 21
          Style = csDropDownList
          Enabled = False
          Items.Strings = (
            '加/减'
            '第一天'
            '最后一天')
          TabOrder = 3
          OnChange = cboSetDay2Change
          OnEnter = seSetDay1Enter
        end
        object seSetDay2: TSpinEdit
          Left = 390
          Top = 4
          Width = 52
          Height = 22
          Enabled = False
          MaxLength = 4
          MaxValue = 999
          MinValue = -999
          TabOrder = 4
          Value = 0
          OnChange = seSetDay1Change
          OnEnter = seSetDay1Enter
          OnExit = seSetDay1Exit
        end
        object Label8: TLabel
          Left = 444
          Top = 8
          Caption = '天'
        end
      end
  end
end
