# MORVANE_SANITIZE takes a list for -fsanitize=, e.g. "address;undefined" or "thread".
set(MORVANE_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address;undefined or thread")

if(MORVANE_SANITIZE)
    list(JOIN MORVANE_SANITIZE "," morvaneSanitizers)
    add_compile_options(-fsanitize=${morvaneSanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${morvaneSanitizers})
endif()
