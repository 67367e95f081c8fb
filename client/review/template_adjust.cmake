# The template adjustment: anchors, the affine move of a template document
# and the local template file.
target_sources(tallisk_core PRIVATE
    template_adjust.cpp
    template_moves.cpp
    local_template_file.cpp
    title_image_cut.cpp
)
