# The template adjustment window.
