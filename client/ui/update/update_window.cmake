# The update window and the update step of the start-up (tests in tests/).
target_sources(tallisk_ui PRIVATE
    update/frm_update.cpp
    update/update_handoff.cpp
)
