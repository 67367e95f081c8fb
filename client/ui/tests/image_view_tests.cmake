# The image view's tests.
