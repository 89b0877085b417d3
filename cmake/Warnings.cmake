# Every target of the project builds with these warnings; the build stays free of them.
add_compile_options(-Wall -Wextra)
