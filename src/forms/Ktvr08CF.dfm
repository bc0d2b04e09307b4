inherited frmKtvr08: TfrmKtvr08
  Width = 565
  Height = 397
  Caption = '生产入库单报表'
  inherited pgOption: TExtPageControl
    inherited tsOption1: TTabSheet
      object sp01: TSelectPanel
        Left = 15
        Top = 15
        Width = 184
        Height = 97
        Caption = '选择入库单号'
        TabOrder = 0
        Style = sp_UserChoice
        UserChoice = True
        ValueType = vt_String
        GlyphIndex = 8
        OtherWidth = 353
        OtherHeight = 64
        EditMask = '!aaaa\-aaaaaaaaaaa;0; '
        ChildHints.Strings = (
          '用户自定输入方式'
          '[F2]入库单号信息查询'
          '入库单号信息查询'
          '[F2]入库单号信息查询'
          '入库单号信息查询'
          '[F2]入库单号信息查询'
          '入库单号信息查询'
          '多选-删除一笔信息'
          '多选-删除己选信息')
      end
      object sp02: TSelectPanel
        Left = 15
        Top = 121
        Width = 287
        Height = 52
        Caption = '选择入库日期'
        TabOrder = 1
        Style = sp_Range
        ValueType = vt_String
        DateSign = '/'
        GlyphIndex = 9
        OtherWidth = 206
        OtherHeight = 110
        ChildHints.Strings = (
          '用户自定输入方式'
          '[F2]日期快手'
          '日期快手'
          '[F2]日期快手'
          '日期快手'
          '多选-己选择的信息'
          '多选-信息开窗'
          '多选-删除一笔信息'
          '多选-删除己选信息')
      end
      object sp05: TSelectPanel
        Left = 15
        Top = 184
        Width = 287
        Height = 52
        Caption = '选择单据日期 '
        TabOrder = 2
        Style = sp_Range
        ValueType = vt_String
        DateSign = '/'
        GlyphIndex = 9
        OtherWidth = 206
        OtherHeight = 110
        ChildHints.Strings = (
          '用户自定输入方式'
          '[F2]日期快手'
          '日期快手'
          '[F2]日期快手'
          '日期快手'
          '多选-己选择的信息'
          '多选-信息开窗'
          '多选-删除一笔信息'
          '多选-删除己选信息')
      end
      object lbl03: TLabel
        Left = 18
        Top = 259
        Width = 78
        Height = 13
        Caption = '选择工厂编号'
      end
      object ed03: TEdit
        Left = 100
        Top = 255
        Width = 99
        Height = 21
        Hint = '[F2]工厂信息查询'
        MaxLength = 6
        TabOrder = 3
        OnExit = ed03Exit
      end
      object F2Button2: TF2Button
        Left = 201
        Top = 254
        Width = 23
        Height = 23
        Hint = '工厂信息查询'
        GlyphIndex = 63
        F2Control = ed03
        Gap = 2
      end
    end
    object TabSheet1: TTabSheet
      Caption = '高级选项'
      object rdg06: TQvRadioGroup
        Left = 20
        Top = 13
        Width = 138
        Height = 59
        Caption = '选择排序'
        ItemIndex = 0
        Items.Strings = (
          '入库日期'
          '单据日期')
        TabOrder = 0
      end
      object lbl04: TLabel
        Left = 20
        Top = 86
        Width = 78
        Height = 13
        Caption = '选择审核状态'
      end
      object cbo04: TComboBox
        Left = 104
        Top = 82
        Width = 112
        Height = 21
        Style = csDropDownList
        ItemIndex = 0
        Items.Strings = (
          '已审核'
          '未审核'
          '作废'
          '全部')
        TabOrder = 1
      end
      object lbl07: TLabel
        Left = 20
        Top = 116
        Width = 52
        Height = 13
        Caption = '选择类型'
      end
      object cbo07: TComboBox
        Left = 104
        Top = 112
        Width = 112
        Height = 21
        Style = csDropDownList
        ItemIndex = 1
        Items.Strings = (
          '工程品号'
          '正式品号'
          '全部')
        TabOrder = 2
      end
    end
  end
end
