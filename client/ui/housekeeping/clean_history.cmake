# The history clean-up window and its deletion walk.
