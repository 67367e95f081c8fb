# The scan progress window and the message window.
