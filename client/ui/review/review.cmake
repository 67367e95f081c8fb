# The paper review window, its answer grid and the uploaded-image viewer.
target_sources(tallisk_ui PRIVATE
    review/answer_grid.cpp
    review/doubt_strip.cpp
    review/frm_paper_info.cpp
    review/frm_show_image.cpp
    review/uploaded_sheet.cpp
)
