inherited frmQVDialog: TfrmQVDialog
  BorderIcons = [biSystemMenu]
  BorderStyle = bsDialog
  Position = poOwnerFormCenter
  OnKeyDown = FormKeyDown
  OnKeyPress = FormKeyPress
end
