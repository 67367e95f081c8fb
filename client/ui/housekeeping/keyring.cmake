# The remembered sign-in password in the desktop keyring: QtKeychain over the
# Secret Service (libsecret is loaded by QtKeychain at run time).
find_package(Qt6Keychain REQUIRED)
target_sources(tallisk_ui PRIVATE housekeeping/password_keyring.cpp)
target_link_libraries(tallisk_ui PUBLIC qt6keychain)
