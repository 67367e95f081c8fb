# The image view shared by the review windows.
