# The template adjustment window's tests.
