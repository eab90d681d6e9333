# Writes the demo's source without its opening movie into OUT (a folder): the same game from its
# first scene on, for the start-up of a game that plays no movie.
#     cmake -DSOURCE=<demo source folder> -DOUT=<folder> -P strip_movie.cmake
file(READ ${SOURCE}/game.vts text)
# The movie's lines run from its comment to its stop; then its section and its pack.
string(REGEX REPLACE "# The opening movie[^\n]*\n.*moviestop\n" "" text "${text}")
string(REGEX REPLACE "\\[movies\\]\n([^\n]+\n)*\n?" "" text "${text}")
string(REGEX REPLACE "movies\\.vpf = [^\n]*\n" "" text "${text}")
# A demo changed so that a movie would survive here would measure the wrong game.
if(text MATCHES "\nmovie" OR text MATCHES "\\.mpg")
  message(FATAL_ERROR "the demo's movie could not be taken out of ${SOURCE}/game.vts")
endif()
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/game.vts "${text}")
file(GLOB pictures ${SOURCE}/*.png)
file(COPY ${pictures} DESTINATION ${OUT})
