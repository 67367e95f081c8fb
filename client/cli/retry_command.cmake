# The retry command, the summary and exit status of a headless run, the help texts.
target_sources(tallisk-cli PRIVATE retry_command.cpp run_summary.cpp command_help.cpp)
