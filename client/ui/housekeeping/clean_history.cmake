# The history clean-up window and its deletion walk (tests in tests/).
target_sources(tallisk_ui PRIVATE housekeeping/frm_clean_history.cpp)
