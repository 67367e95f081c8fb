# The paper review window and the uploaded-image viewer.
