# The review windows' tests.
