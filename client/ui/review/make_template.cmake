# The template adjustment window.
target_sources(tallisk_ui PRIVATE review/frm_make_template.cpp)
