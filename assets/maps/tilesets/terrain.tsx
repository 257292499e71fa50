<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" tiledversion="1.10.2" name="terrain" tilewidth="32" tileheight="32" tilecount="41" columns="8">
 <image source="terrain.png" width="256" height="192"/>
</tileset>
