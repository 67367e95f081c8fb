# The image view shared by the review windows.
target_sources(tallisk_ui PRIVATE
    review/image_view.cpp
    review/layer_item.cpp
)
