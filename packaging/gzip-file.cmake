# Compresses one file with gzip: cmake -DIN=file -DOUT=file.gz -P gzip-file.cmake
file(REMOVE ${OUT})
get_filename_component(folder ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(ARCHIVE_CREATE OUTPUT ${OUT} PATHS ${IN} FORMAT raw COMPRESSION GZip)
