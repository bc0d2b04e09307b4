inherited frmKtvr08: TfrmKtvr08
  Caption = 'Second report module'
end
