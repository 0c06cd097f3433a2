# The text form of sheets, the sheet-file reader and the kit's `sheet`
# sub-command; paths relative to the repository root.
set(MG_TEXT_FORM_SOURCES
  sheet/text_form.cpp
  sheet/sheet_file.cpp
  kit/sheet_command.cpp
)
set(MG_TEXT_FORM_TEST_SOURCES
  tests/sheet/text_form_test.cpp
)
