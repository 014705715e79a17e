namespace tavro::exporting {}
