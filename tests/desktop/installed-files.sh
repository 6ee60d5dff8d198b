# The files an installation of the program holds, relative to its prefix;
# read by check-install.sh and check-package.sh.
installed_files=(
  bin/sorvanta
  share/applications/example.sorvanta.Sorvanta.desktop
  share/metainfo/example.sorvanta.Sorvanta.metainfo.xml
  share/icons/hicolor/scalable/apps/example.sorvanta.Sorvanta.svg
  share/man/man1/sorvanta.1.gz
  share/bash-completion/completions/sorvanta
  share/doc/sorvanta/copyright
  share/doc/sorvanta/changelog.gz
)
for size in 16 32 48 64 128 256; do
  installed_files+=("share/icons/hicolor/${size}x${size}/apps/example.sorvanta.Sorvanta.png")
done
