namespace markwell { void codecsPlaceholder() {} }
