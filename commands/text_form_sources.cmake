# The text form of sheets, the sheet-file reader, the command reference and
# the kit's `sheet` sub-command; paths relative to the repository root.
set(MG_TEXT_FORM_SOURCES
  commands/text_form.cpp
  commands/named_values.cpp
  commands/sheet_file.cpp
  commands/sheet_stats.cpp
  commands/command_reference.cpp
  kit/sheet_command.cpp
)
