inherited frmBaseGene: TfrmBaseGene
  Left = 0
  Top = 0
  Width = 509
  Height = 355
  BorderIcons = [biMaximize]
  Caption = 'frmBaseGene'
  Color = clBtnFace
  Font.Color = clWindowText
  Font.Height = -13
  Font.Name = '宋体'
  Font.Style = []
  KeyPreview = True
  Position = poScreenCenter
  ActiveControl = pgOption
  OnClose = FormClose
  OnCreate = FormCreate
  OnDestroy = FormDestroy
  OnKeyDown = FormKeyDown
  OnKeyPress = FormKeyPress
  OnResize = FormResize
  OnShow = FormShow
  object pnlCondition: TPanel
    Left = 0
    Top = 0
    Width = 151
    Height = 269
    Align = alLeft
    BevelOuter = bvNone
    TabOrder = 0
    object lblCondition: TLabel
      Left = 0
      Top = 0
      Width = 151
      Height = 13
      Align = alTop
      Caption = ' 条件方案'
    end
    object ToolBar1: TToolBar
      Left = 0
      Top = 13
      Width = 151
      Height = 26
      Align = alTop
      ButtonHeight = 24
      ButtonWidth = 25
      Flat = True
      Images = ImageList1
      TabOrder = 0
      object btnInsert: TToolButton
        Left = 0
        Top = 0
        Hint = '保存'
        Caption = '保存(&S)'
        ImageIndex = 1
      end
      object btnOpen: TToolButton
        Left = 25
        Top = 0
        Hint = '开启'
        Caption = '开启(&O)'
        ImageIndex = 2
      end
      object btnDelete: TToolButton
        Left = 50
        Top = 0
        Hint = '删除'
        Caption = '删除(&D)'
        ImageIndex = 3
      end
      object ToolButton1: TToolButton
        Left = 75
        Top = 0
        Caption = 'ViewIcon'
        DropdownMenu = mnList
        ImageIndex = 4
      end
    end
    object lstCondition: TListView
      Left = 0
      Top = 39
      Width = 151
      Height = 230
      Align = alClient
      ColumnClick = False
      LargeImages = ImageList2
      PopupMenu = muOperation
      SmallImages = ImageList1
      SortType = stText
      TabOrder = 1
    end
  end
  object Splitter1: TSplitter
    Left = 151
    Top = 0
    Width = 3
    Height = 269
  end
  object pgOption: TExtPageControl
    Left = 154
    Top = 0
    Width = 347
    Height = 269
    Hint = '请输入选项条件'
    Align = alClient
    TabOrder = 1
    OnChange = pgOptionChange
    OnChanging = pgOptionChanging
    object tsOption1: TTabSheet
      Caption = '基本选项'
    end
    object tsOption2: TTabSheet
      Caption = '系统选项'
      OnShow = tsOption2Show
      object edPrintDate: TMaskEdit
        Left = 60
        Top = 8
        Width = 85
        Height = 21
        Hint = '[F2]日期快手'
        TabOrder = 0
      end
      object lblToday: TDBLabel
        Left = 8
        Top = 12
        Width = 52
        Height = 13
        Caption = '制表日期'
        FocusControl = edPrintDate
        AutoAlign = True
        Gap = 4
        Pos = psLeft
      end
      object btnPrintDate: TF2Button
        Left = 147
        Top = 8
        Width = 21
        Height = 21
        Hint = '日期快手'
        GlyphIndex = 9
        Flat = True
        F2Control = edPrintDate
        Gap = 2
      end
    end
  end
  object Panel1: TPanel
    Left = 0
    Top = 269
    Width = 501
    Height = 43
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 2
    object btnOk: TBitBtn
      Left = 330
      Top = 9
      Width = 75
      Height = 25
      Hint = '确定'
      Caption = '确定'
      TabOrder = 0
      OnClick = btnOkClick
    end
    object btnCancel: TBitBtn
      Left = 414
      Top = 9
      Width = 75
      Height = 25
      Hint = '取消'
      Cancel = True
      Caption = '取消'
      ModalResult = 2
      TabOrder = 1
      OnClick = btnCancelClick
    end
  end
  object ClientDataSet1: TwwClientDataSet
    IndexDefs = <
      item
        Name = 'Index1'
        Fields = 'NCONDITION;CREATOR;PROGRAMME'
      end>
    IndexName = 'Index1'
    ProviderName = 'pvdConSave'
    RemoteServer = MainMidas
  end
  object MainMidas: TSocketConnection
  end
  object ObjBroker: TSimpleObjectBroker
  end
  object muOperation: TPopupMenu
    object N2: TMenuItem
      Caption = '开启(&O)'
    end
    object N3: TMenuItem
      Caption = '删除(&D)'
    end
  end
  object mnList: TPopupMenu
    object N7: TMenuItem
      Caption = '大型图标(&G)'
      Checked = True
      GroupIndex = 1
      RadioItem = True
    end
    object N8: TMenuItem
      Caption = '小型图标(&M)'
      GroupIndex = 1
      RadioItem = True
    end
    object N9: TMenuItem
      Caption = '清单(&L)'
      GroupIndex = 1
      RadioItem = True
    end
    object N10: TMenuItem
      Caption = '详细信息(&D)'
      GroupIndex = 1
      RadioItem = True
    end
  end
  object ImageList1: TImageList
    Height = 18
    Width = 18
  end
  object ImageList2: TImageList
    Height = 24
    Width = 24
  end
end
