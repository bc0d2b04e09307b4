inherited frmRunningWinC: TfrmRunningWinC
  BorderStyle = bsNone
  Caption = '报表开启中，请稍候...'
  ClientWidth = 158
  ClientHeight = 51
  Color = clAqua
  Position = poOwnerFormCenter
  object Label1: TLabel
    Left = 8
    Top = 18
    Width = 142
    Height = 13
    Caption = '报表开启中，请稍候...'
    Font.Color = clRed
    Font.Height = -13
    Font.Name = '宋体'
    ParentFont = False
  end
  object Animate1: TAnimate
    Left = 0
    Top = 0
    Width = 16
    Height = 16
    CommonAVI = aviFindFile
    StopFrame = 8
  end
end
