object QVForm: TQVForm
  Left = 0
  Top = 0
  Width = 400
  Height = 191
  Color = clBtnFace
  Font.Height = -13
  Font.Name = '宋体'
  KeyPreview = True
  Position = poScreenCenter
  ShowHint = True
  OnCreate = FormCreate
  OnShow = FormShow
  object QvConverter: TCodeConverter
    DesignType = dtClient
  end
  object LangController: TQvLangController
  end
end
