inherited frmNotify: TfrmNotify
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Caption = '被通知人'
  ClientWidth = 500
  ClientHeight = 226
  Position = poOwnerFormCenter
  OnKeyDown = FormKeyDown
  object grReceive: TStringAlignGrid
    Left = 4
    Top = 4
    Width = 492
    Height = 182
    Anchors = [akLeft, akTop, akRight, akBottom]
    ColCount = 8
    DefaultRowHeight = 18
    FixedCols = 0
    RowCount = 2
    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing, goEditing, goAlwaysShowEditor]
    TabOrder = 0
    OnEditButtonClick = grReceiveEditButtonClick
    OnKeyDown = grReceiveKeyDown
    OnShowHintCell = grReceiveShowHintCell
  end
  object BitBtn1: TBitBtn
    Left = 336
    Top = 194
    Width = 75
    Height = 25
    Anchors = [akRight, akBottom]
    Caption = '确定'
    Default = True
    ModalResult = 1
    TabOrder = 1
    OnClick = BitBtn1Click
  end
  object BitBtn2: TBitBtn
    Left = 420
    Top = 194
    Width = 75
    Height = 25
    Anchors = [akRight, akBottom]
    Cancel = True
    Caption = '取消'
    ModalResult = 2
    TabOrder = 2
  end
end
