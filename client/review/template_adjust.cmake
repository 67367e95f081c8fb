# The template adjustment: anchors, the affine move of a template document
# and the local template file.
