namespace markwell { void metadataPlaceholder() {} }
