# Packaging of the application as a Debian package (cmake --build <dir> --target package).
