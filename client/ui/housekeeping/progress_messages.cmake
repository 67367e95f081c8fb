# The scan progress window and the message window (tests in tests/).
target_sources(tallisk_ui PRIVATE
    housekeeping/frm_messages.cpp
    housekeeping/frm_scan_progress.cpp
    housekeeping/message_rows.cpp
    housekeeping/scan_progress_rows.cpp
)
